/* A scriptable ODBC driver for the database layer's failure paths, which real drivers
   never take on request. It stores nothing; its connection string says which calls answer
   with which status, in order:

     DRIVER={VantrelFault};CLOSE=1,0;DROP=-1;LOG=/tmp/x/log;

   CLOSE, UNBIND, RESET (SQLFreeStmt with SQL_CLOSE, SQL_UNBIND, SQL_RESET_PARAMS), DROP
   (releasing a statement handle), DISCONNECT, STMTALLOC (allocating a statement handle),
   EXEC (SQLExecDirect), PREPARE (SQLPrepare), BIND (SQLBindParameter) and EXECUTE
   (SQLExecute) each take a comma-separated list of return codes used by the successive
   calls of that kind; once a list is used up, calls succeed. Every call that is listed,
   every statement that runs or is prepared (PREPARED), every bound parameter (number, C type, SQL
   type, length and bytes in hex) and every connection or statement attribute set is
   appended to the LOG file as one line. DBMS names the server product the driver reports
   (default "FaultDB"). PARAMTYPES lists the SQL types SQLDescribeParam gives the markers
   (without it the driver cannot describe them); NPARAMS overrides the number of markers
   SQLNumParams counts. DIAG gives the SQL state of the diagnostic record the driver
   reports (without it, it reports none). */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Implements the ODBC entry points over three heap structs: an empty environment, a connection
   (Dbc) that holds the parsed script, log path, diagnostic state and buffered attributes, and a
   statement that points back to its connection, so every scripted answer comes from the
   connection's plans. SQLDriverConnect must run before any statement call, because it parses the
   string into those plans. Scripted calls go through Next, which takes the next code of that kind
   and logs it. SQLPrepare counts markers, SQLBindParameter keeps pointers to the caller's buffers,
   and SQLExecute reads those buffers only at execute time to log their bytes. */
#define EXPORT __attribute__((visibility("default")))

/* Indexes both the plans array and kPlanNames, so the two orders must match. kParamTypes and
   kNumParams reuse Plan storage for values that are not return codes and never pass through Next. */
enum {
  kClose,
  kUnbind,
  kReset,
  kDrop,
  kDisconnect,
  kStmtAlloc,
  kExec,
  kPrepare,
  kBind,
  kExecute,
  kParamTypes,
  kNumParams,
  kPlanCount
};
/* Matched exactly against connection-string keys, and also used as the first word of each log line
   Next writes. */
static const char* const kPlanNames[kPlanCount] = {
    "CLOSE", "UNBIND",  "RESET", "DROP",    "DISCONNECT", "STMTALLOC",
    "EXEC",  "PREPARE", "BIND",  "EXECUTE", "PARAMTYPES", "NPARAMS"};
/* ParsePlan keeps at most this many entries of a list and drops the rest. */
#define kMaxSteps 16

/* next only grows and ParsePlan does not reset it, so each list is consumed once per connection
   handle. */
typedef struct {
  int steps[kMaxSteps];
  int count;
  int next;
} Plan;

typedef struct {
  int tag;
} Env;

/* Zeroed by calloc, so an empty log disables logging, an empty diag means no diagnostic records,
   and an empty dbms makes SQLGetInfo report the default name. */
typedef struct {
  int tag;
  Plan plans[kPlanCount];
  char log[1024];
  char dbms[64];
  /* Holds a five-character SQL state plus its terminator; ParseConnectionString accepts DIAG
     values of at most five characters. */
  char diag[6];
  /* Attributes set before the connect, logged by it (the log is named by the string). */
  SQLINTEGER attributes[8];
  /* Holds the pointer argument itself as an integer, which is how ODBC passes integer-valued
     attributes. */
  SQLULEN attribute_values[8];
  int attribute_count;
} Dbc;

/* Keeps the caller's pointers rather than copies, so the bound buffers are read at SQLExecute and
   must stay valid until then. */
typedef struct {
  SQLSMALLINT c_type;
  SQLSMALLINT sql_type;
  SQLPOINTER value;
  SQLLEN* length;
} Param;

#define kMaxParams 32

/* params is indexed by parameter number minus one; markers is set by SQLPrepare and bounds how
   many params SQLExecute logs. */
typedef struct {
  int tag;
  Dbc* dbc;
  int markers;
  Param params[kMaxParams];
} Stmt;

/* Opens and closes the file for every line, so each line is on disk before the next call. It does
   nothing when no LOG was given or the file cannot be opened. The explicit length lets SQL text
   that is not NUL-terminated be logged. */
static void Log(Dbc* dbc, const char* what, const char* text, int length) {
  if (!dbc->log[0]) return;
  FILE* file = fopen(dbc->log, "a");
  if (!file) return;
  fprintf(file, "%s %.*s\n", what, length, text ? text : "");
  fclose(file);
}

/* Logs even after the list is used up, so every call of a planned kind produces a line, with
   status 0 once the script is exhausted. */
static SQLRETURN Next(Dbc* dbc, int kind) {
  Plan* plan = &dbc->plans[kind];
  /* With CLOSE=1,0, three SQL_CLOSE calls return 1, 0, 0 and log "CLOSE 1", "CLOSE 0", "CLOSE 0". */
  SQLRETURN rc = plan->next < plan->count ? (SQLRETURN)plan->steps[plan->next++] : SQL_SUCCESS;
  char status[16];
  snprintf(status, sizeof status, "%d", rc);
  Log(dbc, kPlanNames[kind], status, (int)strlen(status));
  return rc;
}

/* Copies the value into a local buffer because strtok needs a writable, terminated string. Values
   longer than 255 characters are cut, strtok skips empty items, and atoi turns non-numeric items
   into 0. */
static void ParsePlan(Plan* plan, const char* value, size_t length) {
  char buffer[256];
  if (length >= sizeof buffer) length = sizeof buffer - 1;
  memcpy(buffer, value, length);
  buffer[length] = 0;
  plan->count = 0;
  for (char* item = strtok(buffer, ","); item && plan->count < kMaxSteps;
       item = strtok(NULL, ",")) {
    plan->steps[plan->count++] = atoi(item);
  }
}

/* Splits on ';' and then at the first '=' of each pair. Pairs without '=' are ignored and keys are
   case-sensitive. A last pair without a trailing ';' still counts, because the inner scan stops at
   length. */
static void ParseConnectionString(Dbc* dbc, const char* text, size_t length) {
  size_t start = 0;
  while (start < length) {
    size_t end = start;
    while (end < length && text[end] != ';') ++end;
    const char* pair = text + start;
    size_t pair_length = end - start;
    const char* equals = memchr(pair, '=', pair_length);
    if (equals) {
      size_t key_length = (size_t)(equals - pair);
      const char* value = equals + 1;
      size_t value_length = pair_length - key_length - 1;
      for (int i = 0; i < kPlanCount; ++i) {
        /* The length check keeps EXEC from matching a key such as EXECUTE by prefix. */
        if (strlen(kPlanNames[i]) == key_length && strncmp(pair, kPlanNames[i], key_length) == 0) {
          ParsePlan(&dbc->plans[i], value, value_length);
        }
      }
      /* A value too long for its buffer is dropped whole, which leaves the earlier value in place. */
      if (key_length == 3 && strncmp(pair, "LOG", 3) == 0 && value_length < sizeof dbc->log) {
        memcpy(dbc->log, value, value_length);
        dbc->log[value_length] = 0;
      }
      if (key_length == 4 && strncmp(pair, "DIAG", 4) == 0 && value_length < sizeof dbc->diag) {
        memcpy(dbc->diag, value, value_length);
        dbc->diag[value_length] = 0;
      }
      if (key_length == 4 && strncmp(pair, "DBMS", 4) == 0 && value_length < sizeof dbc->dbms) {
        memcpy(dbc->dbms, value, value_length);
        dbc->dbms[value_length] = 0;
      }
    }
    start = end + 1;
  }
}

/* Environment and connection allocation always succeed; only statement allocation follows a plan. */
EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  switch (type) {
    case SQL_HANDLE_ENV:
      *output = calloc(1, sizeof(Env));
      return SQL_SUCCESS;
    case SQL_HANDLE_DBC:
      *output = calloc(1, sizeof(Dbc));
      return SQL_SUCCESS;
    case SQL_HANDLE_STMT: {
      Dbc* dbc = (Dbc*)input;
      SQLRETURN rc = Next(dbc, kStmtAlloc);
      if (!SQL_SUCCEEDED(rc)) {
        *output = SQL_NULL_HSTMT;
        return rc;
      }
      Stmt* stmt = calloc(1, sizeof(Stmt));
      stmt->dbc = dbc;
      *output = stmt;
      return rc;
    }
    default:
      return SQL_ERROR;
  }
}

/* On a failing DROP code the statement stays allocated and its handle remains usable. Every other
   handle type is freed without consulting a plan. */
EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  if (type == SQL_HANDLE_STMT) {
    Stmt* stmt = (Stmt*)handle;
    SQLRETURN rc = Next(stmt->dbc, kDrop);
    if (SQL_SUCCEEDED(rc)) free(stmt);
    return rc;
  }
  free(handle);
  return SQL_SUCCESS;
}

EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
  Stmt* stmt = (Stmt*)handle;
  switch (option) {
    case SQL_CLOSE:
      return Next(stmt->dbc, kClose);
    case SQL_UNBIND:
      return Next(stmt->dbc, kUnbind);
    case SQL_RESET_PARAMS:
      return Next(stmt->dbc, kReset);
    case SQL_DROP:
      /* Routing SQL_DROP here makes both ways of releasing a statement consume the same DROP list. */
      return SQLFreeHandle(SQL_HANDLE_STMT, handle);
    default:
      return SQL_ERROR;
  }
}

EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                       SQLINTEGER length) {
  (void)env, (void)attribute, (void)value, (void)length;
  return SQL_SUCCESS;
}

/* Parses first, because the LOG path comes from this very string. It then logs the string and any
   attributes set before the connect, and always succeeds. */
EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC handle, SQLHWND window, SQLCHAR* in,
                                          SQLSMALLINT in_length, SQLCHAR* out, SQLSMALLINT out_max,
                                          SQLSMALLINT* out_length, SQLUSMALLINT completion) {
  (void)window, (void)completion;
  size_t length = in_length == SQL_NTS ? strlen((const char*)in) : (size_t)in_length;
  Dbc* dbc = (Dbc*)handle;
  ParseConnectionString(dbc, (const char*)in, length);
  Log(dbc, "CONNECT", (const char*)in, (int)length);
  for (int i = 0; i < dbc->attribute_count; ++i) {
    char line[64];
    int n = snprintf(line, sizeof line, "%d %lu", (int)dbc->attributes[i],
                     (unsigned long)dbc->attribute_values[i]);
    Log(dbc, "CONNATTR", line, n);
  }
  if (out && out_max > 0) {
    /* For a 30-byte string and out_max 10, nine bytes and a terminator are copied, and *out_length
       reports 30. */
    size_t n = length < (size_t)out_max - 1 ? length : (size_t)out_max - 1;
    memcpy(out, in, n);
    out[n] = 0;
  }
  if (out_length) *out_length = (SQLSMALLINT)length;
  return SQL_SUCCESS;
}

EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle) {
  return Next((Dbc*)handle, kDisconnect);
}

EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT handle, SQLCHAR* text, SQLINTEGER length) {
  Stmt* stmt = (Stmt*)handle;
  int n = length == SQL_NTS ? (int)strlen((const char*)text) : (int)length;
  /* The text is logged before the EXEC code is taken, so it appears in the log even when a failure
     is scripted. */
  Log(stmt->dbc, "RUN", (const char*)text, n);
  return Next(stmt->dbc, kExec);
}

EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT handle, SQLCHAR* text, SQLINTEGER length) {
  Stmt* stmt = (Stmt*)handle;
  int n = length == SQL_NTS ? (int)strlen((const char*)text) : (int)length;
  Log(stmt->dbc, "PREPARED", (const char*)text, n);
  stmt->markers = 0;
  /* Counts every '?' byte, including those inside quoted literals: "VALUES (?, '?')" gives 2. */
  for (int i = 0; i < n; ++i) stmt->markers += text[i] == '?';
  /* Clears earlier bindings, so markers not bound again are logged as zero-length with types 0. */
  memset(stmt->params, 0, sizeof stmt->params);
  return Next(stmt->dbc, kPrepare);
}

EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT handle, SQLSMALLINT* count) {
  Stmt* stmt = (Stmt*)handle;
  const Plan* plan = &stmt->dbc->plans[kNumParams];
  *count = (SQLSMALLINT)(plan->count > 0 ? plan->steps[0] : stmt->markers);
  return SQL_SUCCESS;
}

EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT* type,
                                          SQLULEN* size, SQLSMALLINT* digits,
                                          SQLSMALLINT* nullable) {
  Stmt* stmt = (Stmt*)handle;
  const Plan* plan = &stmt->dbc->plans[kParamTypes];
  /* number is 1-based into the PARAMTYPES list. Any number beyond the list fails, so without
     PARAMTYPES every call returns SQL_ERROR. */
  if (number < 1 || (int)number > plan->count) return SQL_ERROR;
  if (type) *type = (SQLSMALLINT)plan->steps[number - 1];
  if (size) *size = 255;
  if (digits) *digits = 0;
  if (nullable) *nullable = SQL_NULLABLE;
  return SQL_SUCCESS;
}

EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT number,
                                          SQLSMALLINT direction, SQLSMALLINT c_type,
                                          SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits,
                                          SQLPOINTER value, SQLLEN buffer_length,
                                          SQLLEN* length) {
  (void)direction, (void)size, (void)digits, (void)buffer_length;
  Stmt* stmt = (Stmt*)handle;
  SQLRETURN rc = Next(stmt->dbc, kBind);
  /* The BIND code is taken first, so a scripted failure records nothing. A number outside 1..32
     still returns the planned code but records nothing. */
  if (!SQL_SUCCEEDED(rc) || number < 1 || number > kMaxParams) return rc;
  Param* param = &stmt->params[number - 1];
  param->c_type = c_type;
  param->sql_type = sql_type;
  param->value = value;
  param->length = length;
  return rc;
}

EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT handle) {
  Stmt* stmt = (Stmt*)handle;
  for (int i = 0; i < stmt->markers && i < kMaxParams; ++i) {
    const Param* param = &stmt->params[i];
    /* Uses the caller's length indicator as it stands at execute time. A null pointer or a
       negative indicator such as SQL_NULL_DATA logs no value bytes, because the loop needs k < n. */
    SQLLEN n = param->length ? *param->length : 0;
    char line[8192];
    int at = snprintf(line, sizeof line, "%d %d %d %ld ", i + 1, param->c_type, param->sql_type,
                      (long)n);
    /* Each byte takes two hex characters, and the loop stops when fewer than three characters of
       room are left, so only roughly the first four thousand bytes of a long value are logged. */
    for (SQLLEN k = 0; k < n && at + 3 < (int)sizeof line; ++k) {
      at += snprintf(line + at, sizeof line - (size_t)at, "%02X",
                     ((const unsigned char*)param->value)[k]);
    }
    Log(stmt->dbc, "PARAM", line, at);
  }
  return Next(stmt->dbc, kExecute);
}

EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                           SQLINTEGER length) {
  (void)length;
  Dbc* dbc = (Dbc*)handle;
  /* Only the first eight attributes are kept; later ones are dropped without error. They are
     logged at the next SQLDriverConnect, and length is ignored, so a string-valued attribute logs
     its pointer value. */
  if (dbc->attribute_count < 8) {
    dbc->attributes[dbc->attribute_count] = attribute;
    dbc->attribute_values[dbc->attribute_count++] = (SQLULEN)value;
  }
  return SQL_SUCCESS;
}

EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                        SQLINTEGER length) {
  (void)length;
  char line[64];
  int n = snprintf(line, sizeof line, "%d %lu", (int)attribute, (unsigned long)(SQLULEN)value);
  /* Unlike connection attributes, these are logged immediately, because the statement's connection
     already knows the LOG path. */
  Log(((Stmt*)handle)->dbc, "STMTATTR", line, n);
  return SQL_SUCCESS;
}

EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT* columns) {
  (void)handle;
  *columns = 0;
  return SQL_SUCCESS;
}

EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT handle, SQLLEN* rows) {
  (void)handle;
  *rows = 1;
  return SQL_SUCCESS;
}

EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value,
                                    SQLSMALLINT max, SQLSMALLINT* length) {
  const Dbc* dbc = (const Dbc*)handle;
  const char* dbms = dbc->dbms[0] ? dbc->dbms : "FaultDB";
  /* Only the DBMS name and the ODBC version are answered; every other info type gets an empty
     string. */
  const char* text = type == SQL_DBMS_NAME ? dbms : type == SQL_DRIVER_ODBC_VER ? "03.00" : "";
  if (value && max > 0) {
    /* Zero-filling and copying at most max-1 bytes keep the result terminated, while *length
       reports the full length even when the text is cut. */
    memset(value, 0, (size_t)max);
    strncpy((char*)value, text, (size_t)max - 1);
  }
  if (length) *length = (SQLSMALLINT)strlen(text);
  return SQL_SUCCESS;
}

EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                         SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT max,
                                         SQLSMALLINT* length) {
  (void)max;
  const Dbc* dbc = type == SQL_HANDLE_DBC    ? (const Dbc*)handle
                   : type == SQL_HANDLE_STMT ? ((const Stmt*)handle)->dbc
                                             : NULL;
  /* Only the record count in the header is answered: 1 when DIAG was given, and 0 for handle types
     other than connection and statement. */
  if (record == 0 && field == SQL_DIAG_NUMBER) {
    *(SQLINTEGER*)value = dbc && dbc->diag[0] ? 1 : 0;
    if (length) *length = sizeof(SQLINTEGER);
    return SQL_SUCCESS;
  }
  return SQL_NO_DATA;
}

EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                       SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                       SQLSMALLINT max, SQLSMALLINT* length) {
  const Dbc* dbc = type == SQL_HANDLE_DBC    ? (const Dbc*)handle
                   : type == SQL_HANDLE_STMT ? ((const Stmt*)handle)->dbc
                                             : NULL;
  /* The driver has at most record 1, and it exists only when DIAG was set. */
  if (!dbc || !dbc->diag[0] || record != 1) return SQL_NO_DATA;
  const char* text = "planned failure";
  /* Copies all six bytes of diag, including its terminator. */
  if (state) memcpy(state, dbc->diag, 6);
  if (native) *native = 0;
  if (message && max > 0) {
    memset(message, 0, (size_t)max);
    strncpy((char*)message, text, (size_t)max - 1);
  }
  if (length) *length = (SQLSMALLINT)strlen(text);
  return SQL_SUCCESS;
}

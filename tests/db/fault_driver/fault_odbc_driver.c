/* A scriptable ODBC driver for the database layer's failure paths, which real drivers
   never take on request. It stores nothing; its connection string says which calls answer
   with which status, in order:

     DRIVER={VantrelFault};CLOSE=1,0;DROP=-1;LOG=/tmp/x/log;

   CLOSE, UNBIND, RESET (SQLFreeStmt with SQL_CLOSE, SQL_UNBIND, SQL_RESET_PARAMS), DROP
   (releasing a statement handle), DISCONNECT, STMTALLOC (allocating a statement handle)
   and EXEC (SQLExecDirect) each take a comma-separated list of return codes used by the
   successive calls of that kind; once a list is used up, calls succeed. Every call that is
   listed, and every statement that runs, is appended to the LOG file as one line. DBMS
   names the server product the driver reports (default "FaultDB"). */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

enum { kClose, kUnbind, kReset, kDrop, kDisconnect, kStmtAlloc, kExec, kPlanCount };
static const char* const kPlanNames[kPlanCount] = {"CLOSE",      "UNBIND",    "RESET", "DROP",
                                                   "DISCONNECT", "STMTALLOC", "EXEC"};
#define kMaxSteps 16

typedef struct {
  int steps[kMaxSteps];
  int count;
  int next;
} Plan;

typedef struct {
  int tag;
} Env;

typedef struct {
  int tag;
  Plan plans[kPlanCount];
  char log[1024];
  char dbms[64];
} Dbc;

typedef struct {
  int tag;
  Dbc* dbc;
} Stmt;

static void Log(Dbc* dbc, const char* what, const char* text, int length) {
  if (!dbc->log[0]) return;
  FILE* file = fopen(dbc->log, "a");
  if (!file) return;
  fprintf(file, "%s %.*s\n", what, length, text ? text : "");
  fclose(file);
}

static SQLRETURN Next(Dbc* dbc, int kind) {
  Plan* plan = &dbc->plans[kind];
  SQLRETURN rc = plan->next < plan->count ? (SQLRETURN)plan->steps[plan->next++] : SQL_SUCCESS;
  char status[16];
  snprintf(status, sizeof status, "%d", rc);
  Log(dbc, kPlanNames[kind], status, (int)strlen(status));
  return rc;
}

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
        if (strlen(kPlanNames[i]) == key_length && strncmp(pair, kPlanNames[i], key_length) == 0) {
          ParsePlan(&dbc->plans[i], value, value_length);
        }
      }
      if (key_length == 3 && strncmp(pair, "LOG", 3) == 0 && value_length < sizeof dbc->log) {
        memcpy(dbc->log, value, value_length);
        dbc->log[value_length] = 0;
      }
      if (key_length == 4 && strncmp(pair, "DBMS", 4) == 0 && value_length < sizeof dbc->dbms) {
        memcpy(dbc->dbms, value, value_length);
        dbc->dbms[value_length] = 0;
      }
    }
    start = end + 1;
  }
}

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

EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC handle, SQLHWND window, SQLCHAR* in,
                                          SQLSMALLINT in_length, SQLCHAR* out, SQLSMALLINT out_max,
                                          SQLSMALLINT* out_length, SQLUSMALLINT completion) {
  (void)window, (void)completion;
  size_t length = in_length == SQL_NTS ? strlen((const char*)in) : (size_t)in_length;
  ParseConnectionString((Dbc*)handle, (const char*)in, length);
  if (out && out_max > 0) {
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
  Log(stmt->dbc, "RUN", (const char*)text, n);
  return Next(stmt->dbc, kExec);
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
  const char* text = type == SQL_DBMS_NAME ? dbms : type == SQL_DRIVER_ODBC_VER ? "03.00" : "";
  if (value && max > 0) {
    memset(value, 0, (size_t)max);
    strncpy((char*)value, text, (size_t)max - 1);
  }
  if (length) *length = (SQLSMALLINT)strlen(text);
  return SQL_SUCCESS;
}

EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                       SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                       SQLSMALLINT max, SQLSMALLINT* length) {
  (void)type, (void)handle, (void)record, (void)state, (void)native, (void)message, (void)max,
      (void)length;
  return SQL_NO_DATA;
}

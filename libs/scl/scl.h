// C interface of the scanner communication library (libscl135.so, libscl135d.so,
// libscl120.so, libscl120d.so). The program loads a build with dlopen and binds every entry
// point by name with dlsym; the typedefs below give each pointer its type.
//
// Every operation returns a signed 32-bit result: 0 (SCL_STATUS_OK) or a count on success,
// one of the status codes below on failure. Buffers belong to the caller; the library
// never writes more bytes than the length the caller passes.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Status codes.
#define SCL_STATUS_OK 0
#define SCL_COMMUNICATIONS_ERROR (-1)      // timeout, hang-up, port not open
#define SCL_BAD_PARAM (-2)                 // an argument out of range or a null buffer
#define SCL_SETUP_ERROR (-3)               // the port could not be configured
#define SCL_INVALID_COMMAND_NUMBER (-4)    // the device answered with an unknown command
#define SCL_COMMAND_LRC_ERROR (-7)         // a frame failed its checksum
#define SCL_RECEIVED_CHARACTER_ERROR (-8)  // an unexpected byte where a frame should start
#define SCL_GENERAL_ERROR (-9)             // anything else
#define SCL_FILE_NOT_FOUND 2               // the port's device does not exist
#define SCL_ACCESS_DENIED 5                // the port is held by another process

// Parameter numbers the program uses.
#define SCL_PARAM_AUTO_CLEAR 15
#define SCL_PARAM_RTC_MODE 35
#define SCL_PARAM_ASCII_MODE 79

// Sizes the program relies on.
#define SCL_MAX_PACKET_SIZE 65535  // the longest packet the protocol carries
#define SCL_TIME_STAMP_SIZE 4
#define SCL_CLOCK_SIZE 6
#define SCL_DEVICE_ID_SIZE 8

// The 29 entry points in binding order.
int32_t sclInit(int32_t port, int32_t baudRate);  // port 0 is COM1
int32_t sclRestore(void);
int32_t sclWakeUp(void);
int32_t sclDataAvailable(void);
int32_t sclReadData(void);  // number of stored barcodes, fetched into memory
int32_t sclClearData(void);
int32_t sclPowerDown(void);
int32_t sclGetTime(unsigned char* clock6);  // seconds, minutes, hours, day, month, year
int32_t sclSetTime(unsigned char* clock6);
int32_t sclSetDefaults(void);
int32_t sclGetPacket(unsigned char* buffer, int32_t index, int32_t maxLength);
int32_t sclGetDeviceId(unsigned char* buffer, int32_t length);
int32_t sclGetProtocol(void);
int32_t sclGetSystemStatus(void);
int32_t sclGetSwVersion(char* buffer, int32_t length);
int32_t sclGetASCIIMode(void);
int32_t sclGetRTCMode(void);
int32_t sclSetRetryCount(int32_t count);
int32_t sclGetRetryCount(void);
int32_t sclGetDllVersion(char* buffer, int32_t length);
int32_t sclTimeStamp2Str(unsigned char* stamp4, char* buffer, int32_t length);
int32_t sclGetCodeType(int32_t codeType, char* buffer, int32_t length);
int32_t sclReadRawData(unsigned char* buffer, int32_t length);
int32_t sclSetParam(int32_t number, unsigned char* buffer, int32_t length);
int32_t sclGetParam(int32_t number, unsigned char* buffer, int32_t length);
int32_t sclInterrogate(void);
int32_t sclGetCTS(void);
int32_t sclSetDTR(int32_t on);
int32_t sclSetDebugMode(int32_t on);

// Pointer types for binding by name.
typedef int32_t (*SclInitFn)(int32_t, int32_t);
typedef int32_t (*SclVoidFn)(void);
typedef int32_t (*SclIntFn)(int32_t);
typedef int32_t (*SclClockFn)(unsigned char*);
typedef int32_t (*SclGetPacketFn)(unsigned char*, int32_t, int32_t);
typedef int32_t (*SclBytesFn)(unsigned char*, int32_t);
typedef int32_t (*SclTextFn)(char*, int32_t);
typedef int32_t (*SclTimeStamp2StrFn)(unsigned char*, char*, int32_t);
typedef int32_t (*SclGetCodeTypeFn)(int32_t, char*, int32_t);
typedef int32_t (*SclParamFn)(int32_t, unsigned char*, int32_t);

#ifdef __cplusplus
}
#endif

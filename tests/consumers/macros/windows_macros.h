// Macros a Windows host has from its system headers, as they define them. The standard
// library comes first: libstdc++ removes min and max the first time it is included, as
// it would on a Windows host whose program included it before <windows.h>.
#pragma once

#include <cstddef>

#define min(a, b) (((a) < (b)) ? (a) : (b))
#define max(a, b) (((a) > (b)) ? (a) : (b))
#define ERROR 0
#define DELETE (0x00010000L)
#define IN
#define OUT
#define OPTIONAL
#define CONST const
#define VOID void
#define NEAR
#define FAR
#define near
#define far
#define CALLBACK
#define WINAPI
#define interface struct
#define small char
#define TRUE 1
#define FALSE 0
#define NO_ERROR 0L
#define TRANSPARENT 1
#define OPAQUE 2
#define ABSOLUTE 1
#define RELATIVE 2
#define ALTERNATE 1
#define WINDING 2
#define DIFFERENCE 11
#define RGB(r, g, b) ((unsigned long)(((unsigned char)(r) | ((unsigned short)((unsigned char)(g)) << 8)) | (((unsigned long)(unsigned char)(b)) << 16)))
#define GetObject GetObjectW
#define DrawText DrawTextW
#define GetMessage GetMessageW
#define SendMessage SendMessageW
#define PostMessage PostMessageW
#define CreateWindow CreateWindowW
#define LoadImage LoadImageW
#define GetCurrentTime() GetTickCount()
#define Yield()

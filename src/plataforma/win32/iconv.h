#pragma once
// The part of iconv the decoder uses, for Windows, which has none: conversions to UTF-8 from
// the code pages Windows knows by number (iconv_windows.cpp). Found as <iconv.h> only in the
// Windows build.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* iconv_t;

iconv_t iconv_open(const char* para, const char* de);
size_t iconv(iconv_t cd, char** entrada, size_t* resta_entrada, char** saida, size_t* resta_saida);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#include "plataforma/avisos_jpeg.hpp"

#ifndef _WIN32
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
}

namespace {

void sem_mensagem(j_common_ptr) {}

using Padrao = jpeg_error_mgr* (*)(jpeg_error_mgr*);

}  // namespace

// Every error manager of the process is made by this function, MuPDF's and OpenCV's among
// them: this definition takes the place of the shared libjpeg's, calls it, and leaves the
// manager without its writer of messages. Both readers replace error_exit with their own, so
// errors still end their decoding as before.
extern "C" jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err) {
    static const auto padrao = reinterpret_cast<Padrao>(dlsym(RTLD_NEXT, "jpeg_std_error"));
    if (padrao == nullptr) return err;
    jpeg_error_mgr* mgr = padrao(err);
    mgr->output_message = sem_mensagem;
    return mgr;
}
#endif

namespace extrator::plataforma {

// The definition above is linked with this file, which the search's constructor calls into.
void calar_avisos_jpeg() {}

}  // namespace extrator::plataforma

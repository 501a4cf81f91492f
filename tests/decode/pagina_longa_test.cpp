// A long page's enlarged variant, where the detector's fills around finder patterns leak into
// a region that spans the picture, decodes within a memory limit a few times the picture's
// size: the fills' corners come from each row's ends, not from a list of their pixels.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include "decode/apoio_decode.hpp"
#include "leitura/decodificacao.hpp"
#include "leitura/variantes.hpp"

#if defined(__linux__)
#include <sys/resource.h>
#endif

using namespace extrator;
using namespace extrator::teste;

namespace {

#if defined(__linux__)
// The process's address space now, from /proc/self/status (VmSize, in bytes).
rlim_t espaco_de_enderecos() {
    std::ifstream status("/proc/self/status");
    std::string chave;
    while (status >> chave) {
        if (chave == "VmSize:") {
            unsigned long long kib = 0;
            status >> kib;
            return static_cast<rlim_t>(kib) * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Decodes `variante` with the address space limited to what the process holds now plus
// `folga` bytes; exits 0 when the decoding ends, 3 when memory ran out.
[[noreturn]] void decodificar_com_limite(const cv::Mat& variante, rlim_t folga) {
    cv::setNumThreads(1);
    const rlim_t limite = espaco_de_enderecos() + folga;
    const rlimit r{limite, limite};
    if (setrlimit(RLIMIT_AS, &r) != 0) std::_Exit(4);
    try {
        (void)decode_opencv_qr(variante);
    } catch (const std::bad_alloc&) {
        std::_Exit(3);
    } catch (const cv::Exception& e) {
        std::_Exit(e.code == cv::Error::StsNoMem ? 3 : 5);
    }
    std::_Exit(0);
}
#endif

} // namespace

// The 80 mm × 5 m receipt roll at zoom 2 (454 × 28800 pixels, a code near its end) enlarged
// three times, as variant 11 makes it: 1362 × 86400 pixels, where three fills of 89 million
// pixels each were listed and sorted (past 6 GB). The limit leaves 2.5 GB beside what the test
// process holds, about twenty bytes a pixel of the variant.
TEST(PaginaLonga, VarianteAmpliadaDecodificaDentroDeUmLimiteDeMemoria) {
#if !defined(__linux__)
    GTEST_SKIP() << "limite de espaço de endereços só no Linux";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cv::Mat rolo(28800, 454, CV_8UC3, cv::Scalar::all(255));
    const cv::Mat qr = imagem_qr("recibo em rolo", 6);
    qr.copyTo(rolo(cv::Rect(45 - 24, 28800 - 960 - qr.rows + 24, qr.cols, qr.rows)));
    const cv::Mat variante = gerar_variante_para_detector(rolo, 11);
    ASSERT_EQ(variante.size(), cv::Size(1362, 86400));
    EXPECT_EXIT(decodificar_com_limite(variante, rlim_t(2560) << 20), testing::ExitedWithCode(0), "");
#endif
}

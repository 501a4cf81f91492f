// Buffers a variant's decoding drops are kept for its next ones of the same size, within a
// bound and only while the scope lives, and what they held never changes an answer.
#include <gtest/gtest.h>

#include <thread>

#include <opencv2/imgproc.hpp>

#include "apoio_decode.hpp"
#include "plataforma/memoria.hpp"
#include "leitura/decodificacao.hpp"
#include "leitura/reuso_blocos.hpp"
#include "leitura/variantes.hpp"

using namespace extrator;

namespace {

constexpr int MIB = 1 << 20;

// A picture made by the reuse's allocator, as every cv::Mat once a scan has started.
cv::Mat bloco(int mib) {
    ReusoDeBlocos::instalar();
    return cv::Mat(mib, MIB, CV_8UC1);
}

} // namespace

TEST(ReusoDeBlocos, GuardaAteOLimiteEDevolveTudoNoFim) {
    // All made before anything is kept: a large cv::Mat made while some are kept takes or
    // gives them back.
    cv::Mat de2 = bloco(2), de3 = bloco(3), de4 = bloco(4), de7 = bloco(7), outro_de2 = bloco(2);
    cv::Mat pequena(512, 1024, CV_8UC1);
    {
        const ReusoDeBlocos reuso(6 * MIB);
        de2.release();
        de3.release();
        EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 5u * MIB);
        de4.release();  // the oldest go to make room
        EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 4u * MIB);
        de7.release();  // larger than the bound: never kept
        pequena.release();  // small: the allocator's arenas keep those
        EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 4u * MIB);
        {
            const ReusoDeBlocos dentro(100 * MIB);  // keeps the outer bound, gives back nothing
            outro_de2.release();
            EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 6u * MIB);
        }
        EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 6u * MIB);
    }
    EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 0u);
    bloco(2);
    EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 0u);
}

// The next cv::Mat of a kept buffer's size, in any shape, gets that buffer; a large one that
// no kept buffer fits is made only after all of them went back, and small ones leave them be.
TEST(ReusoDeBlocos, OMesmoTamanhoRecebeOGuardadoEOutroDevolveTudoAntes) {
    cv::Mat feito_antes = bloco(2);  // made outside any scope, dropped inside one
    cv::Mat de3 = bloco(3);
    const uchar* antes = feito_antes.data;
    const ReusoDeBlocos reuso(16 * MIB);
    feito_antes.release();
    de3.release();
    ASSERT_EQ(ReusoDeBlocos::guardados_na_thread(), 5u * MIB);
    const cv::Mat mesmo_tamanho(1024, 2 * 1024, CV_8UC1);
    EXPECT_EQ(mesmo_tamanho.data, antes);
    EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 3u * MIB);
    const cv::Mat pequena(512, 1024, CV_8UC1);
    EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 3u * MIB);
    const cv::Mat outro_tamanho = bloco(4);
    EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 0u);
}

// Large buffers come from the platform and small ones from OpenCV, each given back to where it
// came from, also when it was kept and handed on: sizes on both sides of the line, made,
// kept, reused, given back by the scope's end and by a miss. On Windows, where OpenCV aligns
// its blocks by hand, a mismatch frees a pointer no allocator gave out.
TEST(ReusoDeBlocos, CadaTamanhoVoltaParaDeOndeVeio) {
    ReusoDeBlocos::instalar();
    const int linha = static_cast<int>(plataforma::BLOCO_GRANDE) / 64;
    for (const int linhas : {63, 64, 65, 128}) {
        SCOPED_TRACE(std::to_string(linhas) + " × " + std::to_string(linha) + " bytes");
        cv::Mat a(linhas, linha, CV_8UC1, cv::Scalar(7));
        {
            const ReusoDeBlocos reuso(16u * MIB);
            a.release();
            const cv::Mat b(linhas, linha, CV_8UC1, cv::Scalar(9));
            EXPECT_EQ(cv::countNonZero(b != 9), 0);
            cv::Mat c(linhas + 1, linha, CV_8UC1, cv::Scalar(1));
            c.release();
            const cv::Mat d(linhas + 2, linha, CV_8UC1);  // a miss: c goes back first
            EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 0u);
        }
        EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 0u);
    }
}

// A buffer the system refuses is the memory error the search knows, not a crash.
TEST(ReusoDeBlocos, BlocoQueOSistemaRecusaEFaltaDeMemoria) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer ends the process on a request this large";
#else
    ReusoDeBlocos::instalar();
    try {
        const cv::Mat enorme(1 << 20, 1 << 20, CV_8UC4);  // 4 TiB
        FAIL() << "4 TiB allocated";
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.code, cv::Error::StsNoMem);
    }
#endif
}

// A picture made under a scope and dropped by a thread that has none is freed there, and one
// thread's scope never keeps what another drops.
TEST(ReusoDeBlocos, OutraThreadSemEscopoLiberaOQueRecebe) {
    const ReusoDeBlocos reuso(16 * MIB);
    cv::Mat feito = bloco(3);
    std::size_t guardados_la = 1;
    std::thread([&] {
        cv::Mat meu = std::move(feito);
        meu.release();
        guardados_la = ReusoDeBlocos::guardados_na_thread();
    }).join();
    EXPECT_EQ(guardados_la, 0u);
    EXPECT_EQ(ReusoDeBlocos::guardados_na_thread(), 0u);
}

// Reused buffers hold what was there before, where fresh ones are often zero: an OpenCV step
// that read a buffer before writing it would answer differently. Every variant, of a picture
// with a code and of one without, answers the same on fresh memory, after the buffers it will
// meet were filled with a pattern, and a second time on the buffers of the first.
TEST(ReusoDeBlocos, RespostasDoDetectorNaoDependemDoQueOBlocoGuardava) {
    cv::Mat com_codigo(1000, 1100, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Mat qr = teste::imagem_qr("https://www.sefaz.exemplo.gov.br/nfce?p=43201234567890", 5);
    qr.copyTo(com_codigo(cv::Rect(cv::Point(400, 300), qr.size())));
    cv::Mat sem_codigo(1000, 1100, CV_8UC3);
    cv::randu(sem_codigo, 0, 256);
    cv::GaussianBlur(sem_codigo, sem_codigo, cv::Size(9, 9), 0);
    for (const cv::Mat* img : {&com_codigo, &sem_codigo}) {
        for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
            SCOPED_TRACE("variante " + std::to_string(idx) + (img == &com_codigo ? ", com código" : ", sem código"));
            const auto fresca = decode_opencv_qr(gerar_variante_para_detector(*img, idx));
            const cv::Size t = tamanho_da_variante(img->size(), idx);
            const ReusoDeBlocos reuso(64u * MIB);
            for (const cv::Size s : {t, t + cv::Size(2, 2)})
                for (const int tipo : {CV_8UC1, CV_8UC3}) {
                    cv::Mat lixo(s, tipo);
                    lixo.setTo(cv::Scalar::all(0xA5));
                }
            const auto sobre_padrao = decode_opencv_qr(gerar_variante_para_detector(*img, idx));
            const auto sobre_a_anterior = decode_opencv_qr(gerar_variante_para_detector(*img, idx));
            EXPECT_EQ(sobre_padrao, fresca);
            EXPECT_EQ(sobre_a_anterior, fresca);
        }
    }
    EXPECT_FALSE(decode_opencv_qr(com_codigo).empty());
}

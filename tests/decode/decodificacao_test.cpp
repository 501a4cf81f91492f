#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core/utils/logger.hpp>

#include "decode/apoio_decode.hpp"
#include "decode/folha_de_codigos.hpp"
#include "decode/qr_com_eci.hpp"
#include "busca/acertos.hpp"
#include "leitura/decodificacao.hpp"

using namespace extrator;
using namespace extrator::teste;

namespace {

// One scripted detector for decode_opencv_qr, counting how often it is made.
struct Roteirizado {
    // Copied into a detector at the moment the factory runs, so it must be filled in before the
    // decoder is called.
    RoteiroDetector roteiro;
    // Detectors write here through a pointer, so the record of calls outlives the detector that
    // made them.
    std::vector<std::string> chamadas;
    int criados = 0;
    // The lambda keeps this pointer: the object must stay in place and alive for as long as the
    // factory is used.
    FabricaDetector fabrica() {
        return [this] {
            ++criados;
            return std::make_unique<DetectorRoteirizado>(roteiro, &chamadas);
        };
    }
};

// The k-th detector made answers for variant k: the sequential decoder makes one per variant.
struct PorVariante {
    // Keys are the order of creation, so this mapping holds only for a decoder that works through
    // the variants one after another on a single thread.
    std::map<int, std::string> textos;  // variant -> payload of its single-code attempt
    int falha_ao_criar = 0;             // variant whose detector cannot be made, 0 for none
    int criados = 0;
    FabricaDetector fabrica() {
        return [this]() -> std::unique_ptr<DetectorQR> {
            // Counted before the possible throw, so a failed creation is included: with
            // falha_ao_criar = 5, criados ends at 5. As the first index is 1, the default 0
            // matches no detector.
            const int idx = ++criados;
            if (idx == falha_ao_criar) throw std::bad_alloc();
            RoteiroDetector r;
            // A multi-code attempt without success sends the decoder on to the single-code one,
            // where this variant's payload waits.
            r.multi = std::make_pair(false, std::vector<std::string>{});
            const auto it = textos.find(idx);
            // A variant without a payload answers an empty string, which means nothing was read.
            // Leaving the answer unset would make the detector throw instead.
            r.simples = it == textos.end() ? "" : it->second;
            return std::make_unique<DetectorRoteirizado>(r, nullptr);
        };
    }
};

// Expected log for the given variants, in the order given. It goes through the same
// linha_de_acerto as the decoder's side, so it checks which lines appear and in what order, not
// their wording.
std::vector<std::string> linhas_de(std::initializer_list<int> idxs) {
    std::vector<std::string> linhas;
    for (const int idx : idxs) linhas.push_back(linha_de_acerto(idx));
    return linhas;
}

// The scripted detectors ignore the pixels, but the picture cannot be empty: generating variants
// from an empty one throws.
const cv::Mat PEQUENA(20, 30, CV_8UC3, cv::Scalar::all(255));

#ifdef OPENCV_QRCODE_ECI_ASSIGNMENT
// A constant rather than an #ifdef around the cases, so the skipped ones still compile.
constexpr bool OPENCV_INFORMA_ECI = true;
#else
constexpr bool OPENCV_INFORMA_ECI = false;
#endif

// Four codes side by side: the order in which detectAndDecodeMulti lists them follows the
// k-means inside it, that is the thread's random generator.
cv::Mat cena_com_quatro_codigos() {
    // Codes go at (20, 20), (140, 140), (260, 20) and (380, 140): 120 pixels apart across, with
    // every other one lowered by 120.
    cv::Mat cena(300, 500, CV_8UC3, cv::Scalar::all(255));
    for (int i = 0; i < 4; ++i) {
        cv::Mat qr;
        cv::QRCodeEncoder::create()->encode("codigo " + std::to_string(i), qr);
        cv::resize(qr, qr, cv::Size(), 4, 4, cv::INTER_NEAREST);
        cv::cvtColor(qr, qr, cv::COLOR_GRAY2BGR);
        // The rectangle is a view into cena, so the copy lands in the scene. It has to have
        // exactly the code's size and type, or copyTo would allocate a new buffer and leave the
        // scene white.
        qr.copyTo(cena(cv::Rect(20 + i * 120, 20 + (i % 2) * 120, qr.cols, qr.rows)));
    }
    return cena;
}

} // namespace

TEST(DecodeOpenCVQr, RegrasDasDuasTentativas) {
    using Multi = std::pair<bool, std::vector<std::string>>;
    struct Caso {
        const char* nome;
        std::optional<Multi> multi;  // nullopt: the call throws
        std::optional<std::string> simples;
        TextosLidos esperado;
        std::vector<std::string> chamadas;
        std::vector<std::uint32_t> ecis = {};
    };
    const std::vector<std::string> as_duas = {"multi", "simples"};
    const std::vector<std::string> so_multi = {"multi"};
    const std::vector<Caso> casos = {
        {"vazio, brancos, textos", Multi{true, {"", " \t ", "texto \r\n", "outro"}}, "x", {"texto", "outro"},
         so_multi},
        {"todos na ordem do detector", Multi{true, {"segundo", "primeiro", "segundo"}}, "x",
         {"segundo", "primeiro", "segundo"}, so_multi},
        {"sucesso so com brancos", Multi{true, {"", "  ", "\r\n"}}, " unico ", {"unico"}, as_duas},
        {"sucesso sem entradas", Multi{true, {}}, "unico", {"unico"}, as_duas},
        {"sem sucesso nao se olha", Multi{false, {"ignorado"}}, "unico", {"unico"}, as_duas},
        {"sem sucesso e simples vazio", Multi{false, {"ignorado"}}, "", {}, as_duas},
        {"simples so com brancos", Multi{false, {}}, " \r\n\t", {}, as_duas},
        {"multi falha", std::nullopt, "depois", {"depois"}, as_duas},
        {"as duas falham", std::nullopt, std::nullopt, {}, as_duas},
        {"simples falha", Multi{true, {" "}}, std::nullopt, {}, as_duas},
        {"bytes shift_jis", Multi{true, {"\x93\xFA\x96\x7B"}}, "x", {"\xE6\x97\xA5\xE6\x9C\xAC"}, so_multi},
        {"brancos dentro ficam", Multi{true, {"\r\n a  b\r\nc \r\n"}}, "x", {"a  b\r\nc"}, so_multi},
        // "ãoãoão" in ISO-8859-1: read by the designator of its own entry, not as 縊縊縊.
        {"eci de cada entrada", Multi{true, {" ", "\xE3o\xE3o\xE3o"}}, "x", {"\xC3\xA3o\xC3\xA3o\xC3\xA3o"},
         so_multi, {26, 3}},
        {"eci do simples", Multi{false, {}}, "\xE3o\xE3o\xE3o", {"\xC3\xA3o\xC3\xA3o\xC3\xA3o"}, as_duas, {3}},
        {"sem eci, shift_jis", Multi{true, {"\xE3o\xE3o\xE3o"}}, "x", {"\xE7\xB8\x8A\xE7\xB8\x8A\xE7\xB8\x8A"},
         so_multi, {0}},
    };
    for (const auto& c : casos) {
        Roteirizado r;
        r.roteiro.multi = c.multi;
        r.roteiro.simples = c.simples;
        r.roteiro.ecis = c.ecis;
        EXPECT_EQ(decode_opencv_qr(PEQUENA, r.fabrica()), c.esperado) << c.nome;
        EXPECT_EQ(r.chamadas, c.chamadas) << c.nome;
        EXPECT_EQ(r.criados, 1) << c.nome << ": one detector per call, shared by both attempts";
    }
}

// Unlike a throw inside an attempt, failing to obtain a detector is not taken for a picture
// without a code: the factory's exception passes through as it is.
TEST(DecodeOpenCVQr, FalhaAoCriarODetectorSai) {
    const FabricaDetector lanca = []() -> std::unique_ptr<DetectorQR> { throw std::bad_alloc(); };
    EXPECT_THROW(decode_opencv_qr(PEQUENA, lanca), std::bad_alloc);
    // A factory that returns null is turned into a std::runtime_error rather than dereferenced.
    const FabricaDetector nulo = []() -> std::unique_ptr<DetectorQR> { return nullptr; };
    EXPECT_THROW(decode_opencv_qr(PEQUENA, nulo), std::runtime_error);
}

// Memory that runs out in either attempt is no "no code": it leaves the call, whether it is
// std::bad_alloc or OpenCV's own, and the single-code attempt is not tried after the
// multi-code one ran out. A picture the detector cannot handle still reads as nothing.
TEST(DecodeOpenCVQr, FaltaDeMemoriaNaoEhSemCodigo) {
    const auto sem_memoria_cv = std::make_exception_ptr(
        cv::Exception(cv::Error::StsNoMem, "Failed to allocate", "alocar", __FILE__, __LINE__));
    const auto bad_alloc = std::make_exception_ptr(std::bad_alloc());
    const auto outra_cv = std::make_exception_ptr(
        cv::Exception(cv::Error::StsAssert, "imagem ruim", "detectar", __FILE__, __LINE__));
    struct Caso {
        const char* nome;
        std::exception_ptr no_multi;    // null: the multi-code attempt succeeds with no entry
        std::exception_ptr no_simples;  // null: the single-code attempt reads "lido"
        const char* sai;  // what leaves the call: "nada" for an answer
        std::vector<std::string> chamadas;
    };
    const std::vector<Caso> casos = {
        {"bad_alloc no multi", bad_alloc, nullptr, "bad_alloc", {"multi"}},
        {"StsNoMem no multi", sem_memoria_cv, nullptr, "StsNoMem", {"multi"}},
        {"bad_alloc no simples", nullptr, bad_alloc, "bad_alloc", {"multi", "simples"}},
        {"StsNoMem no simples", nullptr, sem_memoria_cv, "StsNoMem", {"multi", "simples"}},
        {"outra falha no multi", outra_cv, nullptr, "nada", {"multi", "simples"}},
        {"outra falha no simples", nullptr, outra_cv, "nada", {"multi", "simples"}},
    };
    for (const auto& c : casos) {
        Roteirizado r;
        if (c.no_multi)
            r.roteiro.falha_multi = c.no_multi;
        else
            r.roteiro.multi = std::make_pair(true, std::vector<std::string>{});
        if (c.no_simples)
            r.roteiro.falha_simples = c.no_simples;
        else
            r.roteiro.simples = "lido";
        std::string saiu = "nada";
        TextosLidos lidos;
        try {
            lidos = decode_opencv_qr(PEQUENA, r.fabrica());
        } catch (const std::bad_alloc&) {
            saiu = "bad_alloc";
        } catch (const cv::Exception& e) {
            saiu = e.code == cv::Error::StsNoMem ? "StsNoMem" : "outra";
        }
        EXPECT_EQ(saiu, c.sai) << c.nome;
        if (c.sai == std::string("nada"))
            EXPECT_EQ(lidos, c.no_simples ? TextosLidos{} : TextosLidos{"lido"}) << c.nome;
        EXPECT_EQ(r.chamadas, c.chamadas) << c.nome;
    }
    // A decoding whose picture is no longer needed is given up, memory or not.
    Roteirizado r;
    r.roteiro.falha_multi = bad_alloc;
    std::atomic<bool> desistir{false};
    const FabricaDetector fabrica = [&]() -> std::unique_ptr<DetectorQR> {
        desistir = true;
        return std::make_unique<DetectorRoteirizado>(r.roteiro, nullptr);
    };
    EXPECT_THROW(decode_opencv_qr(PEQUENA, desistir, fabrica), DecodificacaoCancelada);
}

// A variant that runs out of memory ends the picture there, as one whose detector cannot be
// made: the hits before it are logged and the failure reaches the search.
TEST(DecodificarEmVariantes, FaltaDeMemoriaNoDetectorSaiDepoisDasLinhasJaEscritas) {
    int criados = 0;
    const FabricaDetector fabrica = [&]() -> std::unique_ptr<DetectorQR> {
        RoteiroDetector r;
        ++criados;
        r.multi = std::make_pair(true, std::vector<std::string>{criados == 2 ? "antes" : ""});
        if (criados == 4)
            r.falha_simples = std::make_exception_ptr(
                cv::Exception(cv::Error::StsNoMem, "Failed to allocate", "alocar", __FILE__, __LINE__));
        else
            r.simples = "";
        return std::make_unique<DetectorRoteirizado>(r, nullptr);
    };
    ObservadorGravador obs;
    EXPECT_THROW(decodificar_em_variantes(PEQUENA, obs, fabrica), cv::Exception);
    EXPECT_EQ(obs.linhas, linhas_de({2}));
    EXPECT_EQ(criados, 4);
}

TEST(RegistrarAcertos, LinhasEmOrdemDeVarianteETextosSemRepeticao) {
    AcertosVariantes acertos;
    acertos[13 - 1] = {"b"};
    acertos[2 - 1] = {"a"};
    acertos[5 - 1] = {"b"};
    acertos[10 - 1] = {"a"};
    ObservadorGravador obs;
    EXPECT_EQ(registrar_acertos(acertos, obs), (ListaTextos{"a", "b"}));
    EXPECT_EQ(obs.linhas, linhas_de({2, 5, 10, 13}));
    EXPECT_EQ(obs.linhas.front(), "    QRCode decodificado na variante 2.");
    EXPECT_TRUE(obs.status.empty());

    ObservadorGravador vazio;
    EXPECT_TRUE(registrar_acertos(AcertosVariantes{}, vazio).empty());
    EXPECT_TRUE(vazio.linhas.empty());
}

TEST(DecodificarEmVariantes, UmaLinhaPorVarianteQueAcertaETextosNaOrdemDoPrimeiroAcerto) {
    struct Caso {
        const char* nome;
        std::map<int, std::string> textos;
        std::vector<std::string> linhas;
        ListaTextos esperado;
    };
    // In the second case the hits come at 3 "um", 7 "dois" and 9 "um", giving three lines and the
    // texts "um", "dois". Texts are compared after trimming, so " t" and "t\n" in the first case
    // repeat "t".
    const std::vector<Caso> casos = {
        {"mesmo texto em 1, 2 e 5", {{1, "t"}, {2, " t"}, {5, "t\n"}}, linhas_de({1, 2, 5}), {"t"}},
        {"3 e 9, depois 7", {{3, "um"}, {9, "um"}, {7, "dois"}}, linhas_de({3, 7, 9}), {"um", "dois"}},
        {"brancos nao contam", {{4, "  "}, {13, "fim"}}, linhas_de({13}), {"fim"}},
        {"nada", {}, {}, {}},
    };
    for (const auto& c : casos) {
        PorVariante pv;
        pv.textos = c.textos;
        ObservadorGravador obs;
        EXPECT_EQ(decodificar_em_variantes(PEQUENA, obs, pv.fabrica()), c.esperado) << c.nome;
        EXPECT_EQ(obs.linhas, c.linhas) << c.nome;
        EXPECT_EQ(pv.criados, TOTAL_VARIANTES) << c.nome << ": no early stop";
    }
}

// Lines are written as the variants are decoded, not at the end: when the fifth detector fails,
// those of 1 and 3 are already out. Variant 6 would also have hit but is not reached.
TEST(DecodificarEmVariantes, FalhaAoCriarDetectorSaiDepoisDasLinhasJaEscritas) {
    PorVariante pv;
    pv.textos = {{1, "a"}, {3, "b"}, {6, "c"}};
    pv.falha_ao_criar = 5;
    ObservadorGravador obs;
    EXPECT_THROW(decodificar_em_variantes(PEQUENA, obs, pv.fabrica()), std::bad_alloc);
    EXPECT_EQ(obs.linhas, linhas_de({1, 3}));
    EXPECT_EQ(pv.criados, 5);
}

// An empty picture fails while the variants are being made. No detector is created, so the payload
// scripted for variant 1 goes unused.
TEST(DecodificarEmVariantes, FalhaAoGerarVariantesSaiAntesDeDecodificar) {
    PorVariante pv;
    pv.textos = {{1, "a"}};
    ObservadorGravador obs;
    EXPECT_THROW(decodificar_em_variantes(cv::Mat(), obs, pv.fabrica()), cv::Exception);
    EXPECT_EQ(pv.criados, 0);
    EXPECT_TRUE(obs.linhas.empty());
}

// Real codes through the real detector, end to end.
TEST(DecodificarEmVariantes, CodigosReais) {
    struct Caso {
        const char* nome;
        std::string payload;
        cv::QRCodeEncoder::EncodeMode modo;
        ListaTextos esperado;
        // With a designator the code is laid out by imagem_qr_bytes: byte mode after an ECI.
        std::optional<std::uint32_t> eci = std::nullopt;
        // Read right only with the OpenCV of scripts/lib/opencv-patches/ (it announces itself by
        // the ECI patch), which hands byte-mode payloads over as bytes, keeps a code that declares
        // UTF-8 and holds other bytes, and reads a symbol of a sequence by itself.
        bool so_com_o_patch = false;
        // When given, the code is laid out from these segments instead.
        std::vector<SegmentoQR> segmentos = {};
    };
    const auto AUTO = cv::QRCodeEncoder::MODE_AUTO;
    const auto BYTE = cv::QRCodeEncoder::MODE_BYTE;
    const std::vector<Caso> casos = {
        {"ascii", "https://exemplo.com.br/nfce?p=3519", AUTO, {"https://exemplo.com.br/nfce?p=3519"}},
        {"utf8 acentuado", "A\xC3\xA7\xC3\xA3o em S\xC3\xA3o Paulo \xE2\x80\x93 caf\xC3\xA9", AUTO,
         {"A\xC3\xA7\xC3\xA3o em S\xC3\xA3o Paulo \xE2\x80\x93 caf\xC3\xA9"}},
        {"cr lf dentro", "linha 1\r\nlinha 2", AUTO, {"linha 1\r\nlinha 2"}},
        {"brancos em volta", " \t texto com bordas \r\n", AUTO, {"texto com bordas"}},
        {"so brancos", "   \r\n ", AUTO, {}},
        {"vazio", "", AUTO, {}},
        {"latin1 em modo byte", "S\xE3o Jo\xE3o", BYTE, {"S\xC3\xA3o Jo\xC3\xA3o"}},
        {"shift_jis em modo byte", "\x93\xFA\x96\x7B\x8C\xEA 1", BYTE,
         {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E 1"}},
        {"shift_jis em modo kanji", "\x93\xFA\x96\x7B\x8C\xEA", cv::QRCodeEncoder::MODE_KANJI,
         {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"}},
        // “Preço” – 10 € written in Windows-1252, no designator.
        {"windows-1252 em modo byte", "\x93Pre\xE7o\x94 \x96 10 \x80", BYTE,
         {"\xE2\x80\x9CPre\xC3\xA7o\xE2\x80\x9D \xE2\x80\x93 10 \xE2\x82\xAC"}, std::nullopt, true},
        // Valid UTF-8 keeps its C1 controls: U+009B is not read as Windows-1252.
        {"utf8 com c1", "fim \xC2\x9B" "2J", BYTE, {"fim \xC2\x9B" "2J"}},
        {"eci latin1, ãoãoão", "\xE3o\xE3o\xE3o", BYTE, {"\xC3\xA3o\xC3\xA3o\xC3\xA3o"}, 3},
        {"eci latin1, bytes que seriam utf8", "\xC3\xA3 \xC3\xA9", BYTE, {"\xC3\x83\xC2\xA3 \xC3\x83\xC2\xA9"}, 3},
        {"eci utf8", "S\xC3\xA3o Paulo", BYTE, {"S\xC3\xA3o Paulo"}, 26},
        {"eci shift_jis", "\x93\xFA\x96\x7B", BYTE, {"\xE6\x97\xA5\xE6\x9C\xAC"}, 20},
        {"eci windows-1252", "\x93ok\x94", BYTE, {"\xE2\x80\x9Cok\xE2\x80\x9D"}, 23},
        {"eci utf-16be", std::string("\x00" "A\x00\xE9", 4), BYTE, {"A\xC3\xA9"}, 25},
        {"eci de dois bytes desconhecido", " fim ", BYTE, {"fim"}, 900},
        // Declared UTF-8 but written in Latin-1: read as a code that declares nothing.
        {"eci utf8 com latin1", "", BYTE, {"S\xC3\xA3o Jo\xC3\xA3o"}, std::nullopt, true,
         {segmento_eci(26), segmento_bytes("S\xE3o Jo\xE3o")}},
        {"eci utf8 com shift_jis", "", BYTE, {"\xE6\x97\xA5\xE6\x9C\xAC"}, std::nullopt, true,
         {segmento_eci(26), segmento_bytes("\x93\xFA\x96\x7B")}},
        // A symbol of a sequence of two, its partner nowhere: its own text.
        {"primeiro de uma sequencia", "", BYTE, {"parte 1 de 2"}, std::nullopt, true,
         {segmento_anexo(0, 2, 0x5A), segmento_bytes("parte 1 de 2")}},
        {"segundo de uma sequencia", "", BYTE, {"parte 2 de 2"}, std::nullopt, true,
         {segmento_anexo(1, 2, 0x5A), segmento_bytes("parte 2 de 2")}},
        // Segments of two modes in one code: the text of both, in their order.
        {"bytes e depois kanji", "", BYTE, {"Pedido 12: \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"}, std::nullopt,
         false, {segmento_bytes("Pedido 12: "), segmento_kanji("\x93\xFA\x96\x7B\x8C\xEA")}},
        {"kanji e depois bytes", "", BYTE, {"\xE6\x97\xA5\xE6\x9C\xAC 2027"}, std::nullopt, false,
         {segmento_kanji("\x93\xFA\x96\x7B"), segmento_bytes(" 2027")}},
        {"bytes utf8 e depois kanji", "", BYTE, {"S\xC3\xA3o Paulo \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC"},
         std::nullopt, false, {segmento_bytes("S\xC3\xA3o Paulo \xE2\x80\x93 "), segmento_kanji("\x93\xFA\x96\x7B")}},
    };
    // OpenCV warns on every Kanji-mode code it reads.
    const auto nivel = cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    for (const auto& c : casos) {
        // Only an OpenCV with the ECI patch reports designators and hands bytes over; without it
        // these codes read as before.
        if ((c.eci || c.so_com_o_patch) && !OPENCV_INFORMA_ECI) continue;
        const cv::Mat img = !c.segmentos.empty() ? imagem_qr_segmentos(c.segmentos, 3)
                            : c.eci           ? imagem_qr_bytes(c.payload, c.eci, 3)
                                              : imagem_qr(c.payload, 3, c.modo);
        ObservadorGravador obs;
        EXPECT_EQ(decodificar_em_variantes(img, obs), c.esperado) << c.nome;

        std::vector<std::string> esperadas;
        for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
            const auto textos = decodificar_variante(img, idx);
            if (textos.empty()) continue;
            esperadas.push_back(linha_de_acerto(idx));
            EXPECT_EQ(textos, c.esperado) << c.nome << " variante " << idx;
        }
        EXPECT_EQ(obs.linhas, esperadas) << c.nome;
        if (!c.esperado.empty()) {
            ASSERT_FALSE(obs.linhas.empty()) << c.nome;
            EXPECT_EQ(obs.linhas.front(), linha_de_acerto(1)) << c.nome << ": a clean code reads as it is";
        }
    }
    cv::utils::logging::setLogLevel(nivel);
}

TEST(DecodificarEmVariantes, ImagemSemCodigoNadaDevolveENadaRegistra) {
    cv::Mat ruido(60, 80, CV_8UC3);
    // The fixed seed gives the same noise on each run. The upper bound is exclusive, so the bytes
    // cover 0 to 255.
    cv::RNG(3).fill(ruido, cv::RNG::UNIFORM, 0, 256);
    for (const cv::Mat& img : {cv::Mat(40, 60, CV_8UC3, cv::Scalar::all(255)), ruido,
                               cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(0))}) {
        ObservadorGravador obs;
        EXPECT_TRUE(decodificar_em_variantes(img, obs).empty());
        EXPECT_TRUE(obs.linhas.empty());
    }
}

TEST(DecodificarVariante, IgualADecodificarAVarianteDoBanco) {
    const cv::Mat img = imagem_qr("variante por variante", 2);
    const auto variantes = gerar_variantes(img);
    int acertos = 0;
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
        const auto texto = decodificar_variante(img, idx);
        EXPECT_EQ(texto, decode_opencv_qr(variantes[idx - 1])) << "variante " << idx;
        acertos += !texto.empty();
    }
    EXPECT_GT(acertos, 0);
}

// In order (each step of an enlargement made from the variant before it), backwards and
// skipping (each made alone), the answers are those of each variant decoded alone.
TEST(DecodificarVariante, EmSequenciaIgualAFeitaSozinha) {
    const cv::Mat img = imagem_qr("uma depois da outra", 2);
    std::vector<TextosLidos> sozinhas;
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx)
        sozinhas.push_back(decodificar_variante(img, idx));
    const std::vector<std::vector<int>> ordens = {
        {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {13, 12, 11, 10, 9, 8, 7, 6, 5}, {5, 7, 6, 9, 11, 13}};
    for (const auto& ordem : ordens) {
        VariantesEmSequencia sequencia(img);
        for (const int idx : ordem)
            EXPECT_EQ(sequencia.decodificar(idx), sozinhas[idx - 1]) << "variante " << idx;
    }
    EXPECT_TRUE(!sozinhas[5 - 1].empty() || !sozinhas[6 - 1].empty());
}

// Two threads per variant ask at the same moment and hold what they got until all have it.
TEST(VariantesCompartilhadas, IguaisAsFeitasSozinhasEOMesmoBufferParaQuemSeguraAoMesmoTempo) {
    const cv::Mat img = imagem_qr("ao mesmo tempo", 2);
    VariantesCompartilhadas variantes(img);
    constexpr int POR_VARIANTE = 2;
    // Two neighbouring slots per variant: threads 8 and 9 both ask for variant 8 / 2 + 1 = 5. The
    // vector has its full size before the threads start and each writes only its own slot, so no
    // lock is needed.
    std::vector<std::shared_ptr<const cv::Mat>> obtidas(TOTAL_VARIANTES * POR_VARIANTE);
    std::atomic<int> prontas{0};
    std::atomic<bool> largar{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < static_cast<int>(obtidas.size()); ++i)
        threads.emplace_back([&, i] {
            obtidas[i] = variantes.variante(i / POR_VARIANTE + 1);
            // Raised after the slot is written: once the main thread has counted them all, it can
            // read the slots without racing the writers.
            ++prontas;
            while (!largar.load())
                std::this_thread::yield();
        });
    while (prontas.load() < static_cast<int>(obtidas.size()))
        std::this_thread::yield();
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx) {
        const cv::Mat sozinha = gerar_variante_para_detector(img, idx);
        for (int j = 0; j < POR_VARIANTE; ++j) {
            const cv::Mat& obtida = *obtidas[(idx - 1) * POR_VARIANTE + j];
            ASSERT_EQ(obtida.size(), sozinha.size()) << "variante " << idx;
            ASSERT_EQ(obtida.type(), sozinha.type()) << "variante " << idx;
            EXPECT_EQ(cv::norm(obtida, sozinha, cv::NORM_INF), 0.0) << "variante " << idx;
        }
        // An enlargement and its Otsu are what the next step is made from: made once.
        if (idx < TOTAL_VARIANTES && deriva_da_anterior(idx + 1))
            EXPECT_EQ(obtidas[(idx - 1) * POR_VARIANTE]->data, obtidas[(idx - 1) * POR_VARIANTE + 1]->data)
                << "variante " << idx;
    }
    // The threads spin until this is set, so it must come before the joins, which would otherwise
    // wait forever.
    largar = true;
    for (auto& t : threads)
        t.join();
}

TEST(VariantesCompartilhadas, NadaFicaGuardadoEUmaFalhaNaoPrendeQuemPedeDepois) {
    VariantesCompartilhadas variantes(imagem_qr("solta", 2));
    for (const int idx : {5, 6, 7, 11, 12}) {
        const auto v = variantes.variante(idx);
        // The caller's pointer is the only owner. A count of 2 would mean that the shared object
        // keeps the image alive after its users are done with it.
        EXPECT_EQ(v.use_count(), 1) << "variante " << idx;
    }
    // The picture the enlargement is made from is not one: each ask fails, none waits.
    VariantesCompartilhadas vazia{cv::Mat()};
    // Asking again after a failure shows that the failed attempt left nothing behind for later
    // requests to wait on. Starting at 6 before 5 also covers a variant asked for ahead of the one
    // before it.
    for (int vez = 0; vez < 2; ++vez)
        for (const int idx : {6, 5, 7})
            EXPECT_THROW(vazia.variante(idx), cv::Exception) << "variante " << idx;
}

TEST(DecodificarVariante, CompartilhadaEmVariasThreadsIgualAFeitaSozinha) {
    const cv::Mat img = imagem_qr("em várias threads", 2);
    VariantesCompartilhadas variantes(img);
    const std::atomic<bool> nunca{false};
    std::vector<TextosLidos> compartilhadas(TOTAL_VARIANTES);
    std::vector<std::thread> threads;
    for (int idx = 2; idx <= TOTAL_VARIANTES; ++idx)
        threads.emplace_back([&, idx] { compartilhadas[idx - 1] = decodificar_variante(variantes, idx, nunca); });
    for (auto& t : threads)
        t.join();
    for (int idx = 2; idx <= TOTAL_VARIANTES; ++idx)
        EXPECT_EQ(compartilhadas[idx - 1], decodificar_variante(img, idx)) << "variante " << idx;
    EXPECT_TRUE(!compartilhadas[11 - 1].empty() || !compartilhadas[12 - 1].empty());
    const std::atomic<bool> sempre{true};
    EXPECT_THROW(decodificar_variante(variantes, 5, sempre), DecodificacaoCancelada);
}

TEST(Determinismo, MesmaRespostaDepoisDeOutrasDecodificacoesEEmOutraThread) {
    const cv::Mat cena = cena_com_quatro_codigos();

    // Without the reset the answer does move with the generator: the scene is a fair test.
    std::set<std::string> primeiros;
    for (int semente = 1; semente <= 8; ++semente) {
        cv::theRNG() = cv::RNG(semente * 7919);
        std::vector<std::string> info;
        cv::QRCodeDetector().detectAndDecodeMulti(cena, info);
        if (!info.empty()) primeiros.insert(info.front());
    }
    ASSERT_GT(primeiros.size(), 1u);

    TextosLidos referencia;
    ListaTextos lista_referencia;
    std::vector<std::string> linhas_referencia;
    std::thread([&] {
        referencia = decode_opencv_qr(cena);
        ObservadorGravador obs;
        lista_referencia = decodificar_em_variantes(cena, obs);
        linhas_referencia = obs.linhas;
    }).join();
    ASSERT_FALSE(referencia.empty());
    ASSERT_FALSE(lista_referencia.empty());

    const cv::Mat outra = imagem_qr("outra imagem", 3);
    for (int semente = 1; semente <= 6; ++semente) {
        cv::theRNG() = cv::RNG(semente * 104729);
        decode_opencv_qr(outra);
        decode_opencv_qr(cena_com_quatro_codigos()(cv::Rect(0, 0, 260, 300)));
        EXPECT_EQ(decode_opencv_qr(cena), referencia) << "semente " << semente;
    }
    ObservadorGravador obs;
    cv::theRNG() = cv::RNG(99);
    EXPECT_EQ(decodificar_em_variantes(cena, obs), lista_referencia);
    EXPECT_EQ(obs.linhas, linhas_referencia);
}

// Six payment codes on one picture: the multi-code attempt reads them in one call, and every
// text it reads counts, where only its first text used to, so that a picture of six codes gave
// five.
TEST(DecodificarEmVariantes, TodosOsCodigosDeUmaFolha) {
    std::vector<std::string> pix;
    for (int n = 1; n <= 6; ++n)
        pix.push_back(payload_pix(n));
    const cv::Mat folha = folha_de_codigos(pix, 3, 3);
    const TextosLidos lidos = decode_opencv_qr(gerar_variante_para_detector(folha, 2));
    EXPECT_EQ(std::set<std::string>(lidos.begin(), lidos.end()), std::set<std::string>(pix.begin(), pix.end()));
    EXPECT_EQ(lidos.size(), pix.size());

    ObservadorGravador obs;
    const ListaTextos textos = decodificar_em_variantes(folha, obs);
    EXPECT_EQ(std::set<std::string>(textos.begin(), textos.end()), std::set<std::string>(pix.begin(), pix.end()));
    EXPECT_EQ(textos.size(), pix.size());
    // One hit line for each variant that read anything, however many codes it read.
    std::vector<std::string> esperadas;
    for (int idx = 1; idx <= TOTAL_VARIANTES; ++idx)
        if (!decodificar_variante(folha, idx).empty())
            esperadas.push_back(linha_de_acerto(idx));
    EXPECT_EQ(obs.linhas, esperadas);
}

namespace {

// OpenCV's own allocator, but one buffer, or every one from some buffer on, is refused as the
// system refuses it when memory runs out: with OpenCV's out-of-memory error.
class AlocadorQueRecusa : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        if (data == nullptr) {
            const long n = ++alocacoes;
            if (n == recusar || (e_depois && recusar > 0 && n > recusar))
                CV_Error(cv::Error::StsNoMem, "Failed to allocate");
        }
        return padrao()->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData* u, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        return padrao()->allocate(u, flags, usage);
    }
    void deallocate(cv::UMatData* u) const override { padrao()->deallocate(u); }

    mutable long alocacoes = 0;
    long recusar = 0;  // 0: none
    bool e_depois = false;

private:
    static cv::MatAllocator* padrao() { return cv::Mat::getStdAllocator(); }
};

// Makes `a` the allocator of every new cv::Mat for its life.
class AlocadorInstalado {
public:
    explicit AlocadorInstalado(cv::MatAllocator* a) : antes_(cv::Mat::getDefaultAllocator()) {
        cv::Mat::setDefaultAllocator(a);
    }
    ~AlocadorInstalado() { cv::Mat::setDefaultAllocator(antes_); }
    AlocadorInstalado(const AlocadorInstalado&) = delete;
    AlocadorInstalado& operator=(const AlocadorInstalado&) = delete;

private:
    cv::MatAllocator* antes_;
};

} // namespace

// Memory refused at any point of the real detector's two attempts leaves the decoding as the
// failure it is: the answer is the picture's whole answer or no answer at all, never fewer
// codes and never "no code". The buffers the decoding allocates are refused in turn, alone and
// with every one after it.
TEST(DecodeOpenCVQr, MemoriaRecusadaEmQualquerPontoDoDetectorNuncaEhSemCodigo) {
    std::vector<std::string> textos;
    for (int n = 1; n <= 2; ++n)
        textos.push_back(payload_etiqueta(n));
    // Two codes read by the multi-code attempt; the single-code attempt runs where the
    // multi-code one reads nothing.
    const std::vector<std::pair<const char*, cv::Mat>> imagens = {
        {"duas etiquetas", gerar_variante_para_detector(folha_de_codigos(textos, 2, 3), 2)},
        {"sem codigo", cv::Mat(160, 200, CV_8UC1, cv::Scalar(255))},
    };
    for (const auto& [nome, img] : imagens) {
        AlocadorQueRecusa contador;
        TextosLidos inteira;
        {
            const AlocadorInstalado instalado(&contador);
            inteira = decode_opencv_qr(img);
        }
        const long total = contador.alocacoes;
        ASSERT_GT(total, 0) << nome;
        for (const bool e_depois : {false, true}) {
            // Every third buffer of the long decoding meets each of its stages, and keeps the
            // test quick.
            const long passo = total > 100 ? 3 : 1;
            int falhas = 0;
            for (long k = 1; k <= total; k += passo) {
                AlocadorQueRecusa a;
                a.recusar = k;
                a.e_depois = e_depois;
                const AlocadorInstalado instalado(&a);
                try {
                    EXPECT_EQ(decode_opencv_qr(img), inteira) << nome << ": buffer " << k << " de " << total;
                } catch (const cv::Exception& e) {
                    EXPECT_EQ(e.code, cv::Error::StsNoMem) << nome << ": " << e.what();
                    ++falhas;
                }
            }
            EXPECT_GT(falhas, 0) << nome;
        }
    }
}

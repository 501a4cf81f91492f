// The activity log: the file's bytes and the text box's value, from either thread.
#include <gtest/gtest.h>

#include <thread>

#include "apoio_janela.hpp"
#include "window/texto_log.hpp"

namespace extrator::teste {
namespace {

class Log : public ::testing::Test {
protected:
    PastaTemporaria pasta;
    JanelaDeTeste janela{pasta.caminho()};
    wxTestingModalHook gancho;  // no dialog may appear: any one fails the test

    std::filesystem::path arquivo() const { return pasta / "log_qrcode_pdf.txt"; }
    std::string caixa() const { return utf8(janela->txt_resultado->GetValue()); }
    // Waits until every posted text-box change has run.
    void esperar_caixa(const std::string& esperado) {
        esperar_ate([&] { return caixa() == esperado; }, std::chrono::seconds(10));
    }
    void TearDown() override { gancho.CheckUnmetExpectations(); }
};

TEST_F(Log, CaminhoEhODiretorioDeTrabalhoDaConstrucao) {
    EXPECT_EQ(janela->log_path, pasta / "log_qrcode_pdf.txt");
    EXPECT_TRUE(janela->log_path.is_absolute());
    EXPECT_FALSE(std::filesystem::exists(arquivo()));  // nothing is created before the first message

    // A later change of the working directory is not followed.
    PastaTemporaria outra;
    DiretorioDeTrabalho ali(outra.caminho());
    janela->log("depois da mudança");
    EXPECT_EQ(ler_arquivo(arquivo()), no_arquivo_de_log("depois da mudança\n"));
    EXPECT_FALSE(std::filesystem::exists(outra / "log_qrcode_pdf.txt"));
}

TEST_F(Log, ArquivoAntesDaCaixaEAmbosNaOrdemDasChamadas) {
    janela->log("primeira");
    // The file has it when log returns; the box only once the posted change has run.
    EXPECT_EQ(ler_arquivo(arquivo()), no_arquivo_de_log("primeira\n"));
    EXPECT_EQ(caixa(), "");

    std::vector<std::string> esperadas{"primeira"};
    std::thread trabalhador([&] {
        for (int i = 1; i <= 200; ++i) janela->log("trabalhador " + std::to_string(i));
    });
    trabalhador.join();
    for (int i = 1; i <= 200; ++i) esperadas.push_back("trabalhador " + std::to_string(i));
    janela->log("última");
    esperadas.push_back("última");

    esperar_caixa(juntar(esperadas));
    EXPECT_EQ(caixa(), juntar(esperadas));
    EXPECT_EQ(ler_arquivo(arquivo()), no_arquivo_de_log(juntar(esperadas) + "\n"));
}

TEST_F(Log, MensagensVaziasECaixaVazia) {
    struct Caso {
        std::vector<std::string> mensagens;
        std::string caixa;
    };
    const Caso casos[] = {
        {{""}, ""},
        {{"", "", "A"}, "A"},
        {{"A", ""}, "A\n"},
        {{"A", "", "B"}, "A\n\nB"},
        {{"A\nB\n"}, "A\nB\n"},
        {{"A\nB\n", "C"}, "A\nB\n\nC"},
        {{"Conteúdo:", "ação, 日本語 e 😀"}, "Conteúdo:\nação, 日本語 e 😀"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(juntar(caso.mensagens, "|"));
        janela->txt_resultado->SetValue("");
        std::filesystem::remove(arquivo());
        std::string arquivo_esperado;
        for (const std::string& m : caso.mensagens) {
            janela->log(m);
            arquivo_esperado += m + "\n";
        }
        janela->log("fim");
        const std::string com_fim = caso.caixa.empty() ? "fim" : caso.caixa + "\nfim";
        esperar_caixa(com_fim);
        EXPECT_EQ(caixa(), com_fim);
        EXPECT_EQ(ler_arquivo(arquivo()), no_arquivo_de_log(arquivo_esperado + "fim\n"));
    }
}

TEST_F(Log, BytesDoArquivo) {
    struct Caso {
        std::string mensagem;
        std::string bytes;          // on Linux
        std::string bytes_windows;  // every LF, and the one that ends the line, as CR LF
    };
    const Caso casos[] = {
        {"Conteúdo:", "Conte\xC3\xBA" "do:\n", "Conte\xC3\xBA" "do:\r\n"},  // UTF-8, no byte-order mark
        {"a\r\nb", "a\r\nb\n", "a\r\r\nb\r\n"},                          // CR kept as it is
        {"\r", "\r\n", "\r\r\n"},
        {"um\ndois\n", "um\ndois\n\n", "um\r\ndois\r\n\r\n"},            // each LF one line break
        {"", "\n", "\r\n"},
        {"inválido \xFF\xFE", "", ""},                                     // not UTF-8: nothing written
        {"truncado \xE2\x82", "", ""},
        {"sobrelongo \xC0\xAF", "", ""},
    };
    const bool windows = no_arquivo_de_log("\n") == "\r\n";
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.mensagem);
        std::filesystem::remove(arquivo());
        janela->log(caso.mensagem);
        EXPECT_EQ(ler_arquivo(arquivo()), windows ? caso.bytes_windows : caso.bytes);
    }
}

// What GTK's text view cannot take or would not show: the box shows it visibly, between the
// lines before and after it, while the file keeps the message's bytes.
TEST_F(Log, CaixaMostraControlesEBytesInvalidos) {
    const bool windows = no_arquivo_de_log("\n") == "\r\n";
    struct Caso {
        std::string mensagem;
        std::string caixa;
        std::string arquivo;  // empty: nothing written
    };
    const Caso casos[] = {
        {std::string("um\0dois", 7), "um\u2400dois", std::string("um\0dois\n", 8)},
        {"\x01\x1B[0m\x1F\x7F", "\u2401\u241B[0m\u241F\u2421", "\x01\x1B[0m\x1F\x7F\n"},
        // Windows' text control keeps no lone CR: it shows a line break there.
        {"tab\tlf\ncr\r", windows ? "tab\tlf\ncr\n" : "tab\tlf\ncr\r", "tab\tlf\ncr\r\n"},
        {"C1 \xC2\x85 e ç", "C1 \xC2\x85 e ç", "C1 \xC2\x85 e ç\n"},
        {"inválido \xFF\xFE", "inválido \uFFFD\uFFFD", ""},
        {"truncado \xE2\x82", "truncado \uFFFD\uFFFD", ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.caixa);
        janela->txt_resultado->SetValue("");
        std::filesystem::remove(arquivo());
        janela->log("antes");
        janela->log(caso.mensagem);
        janela->log("depois");
        const std::string esperado = "antes\n" + caso.caixa + "\ndepois";
        esperar_caixa(esperado);
        EXPECT_EQ(caixa(), esperado);
        EXPECT_EQ(ler_arquivo(arquivo()), no_arquivo_de_log("antes\n" + caso.arquivo + "depois\n"));
    }
}

TEST_F(Log, ArquivoExistenteRecebeOFinalEmDuasPartidas) {
    escrever_arquivo(arquivo(), "linha de outro dia\n");
    janela->log("primeira partida");
    {
        // A second start of the program, in the same folder.
        JanelaDeTeste segunda(pasta.caminho());
        segunda->log("segunda partida: ç");
    }
    // What was there stays as it was; only the new lines get this platform's line breaks.
    EXPECT_EQ(ler_arquivo(arquivo()),
              "linha de outro dia\n" + no_arquivo_de_log("primeira partida\nsegunda partida: \xC3\xA7\n"));
}

TEST_F(Log, ArquivoQueNaoAbreNaoImpedeACaixa) {
    // A folder where the file should be: every open fails, also for root.
    std::filesystem::create_directory(arquivo());
    janela->log("um");
    janela->log("dois");
    esperar_caixa("um\ndois");
    EXPECT_EQ(caixa(), "um\ndois");
    EXPECT_TRUE(std::filesystem::is_directory(arquivo()));
    // Each message tries afresh: once the file can be made, the next one lands there.
    std::filesystem::remove(arquivo());
    janela->log("três");
    EXPECT_EQ(ler_arquivo(arquivo()), no_arquivo_de_log("três\n"));
}

TEST(LinhaDoLog, QuebraDeLinhaDaPlataforma) {
#ifdef _WIN32
    EXPECT_EQ(janela::linha_do_log("a\nb\r\nc"), "a\r\nb\r\r\nc\r\n");
#else
    EXPECT_EQ(janela::linha_do_log("a\nb\r\nc"), "a\nb\r\nc\n");
#endif
    EXPECT_EQ(janela::linha_do_log("\xED\xA0\x80"), std::nullopt);  // a surrogate
    EXPECT_EQ(janela::linha_do_log("\xF4\x90\x80\x80"), std::nullopt);  // above U+10FFFF
    EXPECT_EQ(janela::linha_do_log("\xF0\x9F\x98\x80"), no_arquivo_de_log("\xF0\x9F\x98\x80\n"));
}

} // namespace
} // namespace extrator::teste

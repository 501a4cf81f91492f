// The activity log: the file's bytes and the text box's value, from either thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "apoio_janela.hpp"
#include "plataforma/plataforma.hpp"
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

#ifndef _WIN32
// A FIFO where the log file should be, as a person or a script may leave it: opening it for
// writing would wait for a reader, for ever when none comes. The log goes on without it and
// writes nothing into it, with a reader or without.
TEST_F(Log, ArquivoQueEhUmaFilaNaoPrendeOLog) {
    ASSERT_EQ(::mkfifo(arquivo().c_str(), 0600), 0);
    for (const bool com_leitor : {false, true}) {
        SCOPED_TRACE(com_leitor ? "com leitor" : "sem leitor");
        const int leitor = com_leitor ? ::open(arquivo().c_str(), O_RDONLY | O_NONBLOCK) : -1;
        std::atomic<bool> voltou{false};
        std::thread trabalhador([&] {
            janela->log("na fila");
            voltou = true;
        });
        const bool a_tempo = esperar_ate([&] { return voltou.load(); }, std::chrono::seconds(5));
        EXPECT_TRUE(a_tempo);
        // A log stuck in its open is let go: a reader opens the other end and drains it.
        const int soltar = a_tempo ? -1 : ::open(arquivo().c_str(), O_RDONLY | O_NONBLOCK);
        trabalhador.join();
        for (int fd : {leitor, soltar}) {
            if (fd < 0) continue;
            char lido[64];
            EXPECT_LE(::read(fd, lido, sizeof lido), 0);
            ::close(fd);
        }
    }
    esperar_caixa("na fila\nna fila");
    EXPECT_EQ(caixa(), "na fila\nna fila");
    struct stat estado{};
    ASSERT_EQ(::stat(arquivo().c_str(), &estado), 0);
    EXPECT_TRUE(S_ISFIFO(estado.st_mode));
}

// A write that the file system cuts short (a full disk; here the file-size limit, which stops
// a write in the middle in the same way): the message is in the file whole or not at all, and
// the next one begins on a line of its own.
TEST(AnexarAoArquivo, MensagemInteiraOuNada) {
    PastaTemporaria pasta;
    const std::filesystem::path arquivo = pasta / "log_qrcode_pdf.txt";
    const std::string antes = "linha de antes\n";
    const std::string linha = "Iniciando processamento...\n";
    struct Caso {
        std::size_t espaco;  // bytes the file may still grow by
        bool cabe;
    };
    for (const Caso caso : {Caso{0, false}, Caso{1, false}, Caso{11, false}, Caso{linha.size() - 1, false},
                            Caso{linha.size(), true}}) {
        SCOPED_TRACE(caso.espaco);
        escrever_arquivo(arquivo, antes);
        const pid_t filho = ::fork();
        ASSERT_GE(filho, 0);
        if (filho == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limite{antes.size() + caso.espaco, antes.size() + caso.espaco};
            if (::setrlimit(RLIMIT_FSIZE, &limite) != 0) ::_exit(3);
            ::_exit(plataforma::anexar(arquivo, linha) ? 0 : 1);
        }
        int estado = 0;
        ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
        ASSERT_TRUE(WIFEXITED(estado));
        EXPECT_EQ(WEXITSTATUS(estado), caso.cabe ? 0 : 1);
        EXPECT_EQ(ler_arquivo(arquivo), caso.cabe ? antes + linha : antes);
        // Room again: the next message lands after the last whole line.
        EXPECT_TRUE(plataforma::anexar(arquivo, "===\n"));
        EXPECT_EQ(ler_arquivo(arquivo), (caso.cabe ? antes + linha : antes) + "===\n");
    }
}
#endif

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

// The command-line front end as a script runs it: the built program on fixture files, its
// standard output, standard error and exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "plataforma/utf8.hpp"
#include "support/pdf_fixture.hpp"

extern char** environ;

namespace extrator::teste {
namespace {

const std::string HIFENS(60, '-');

// The lines a run of several files starts each file with, as the window's log starts a run.
std::string cabecalho(const std::string& arquivo) {
    return std::string(52, '=') + "\nArquivo selecionado: " + arquivo + "\nIniciando processamento...\n";
}

std::string ler(const std::filesystem::path& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    std::ostringstream conteudo;
    conteudo << in.rdbuf();
    return conteudo.str();
}

std::vector<std::string> linhas(const std::string& texto) {
    std::vector<std::string> partes;
    std::istringstream in(texto);
    for (std::string linha; std::getline(in, linha);) partes.push_back(linha);
    return partes;
}

std::string juntar_argumentos(const std::vector<std::string>& argumentos) {
    std::string texto;
    for (const std::string& a : argumentos) texto += (texto.empty() ? "" : " ") + a;
    return texto;
}

struct Saida {
    int status = -1;
    std::string saida;  // standard output
    std::string erro;   // standard error
};

class LinhaDeComando : public ::testing::Test {
protected:
    std::filesystem::path pasta;
    // Limits the program runs under (setrlimit in the child, as ulimit and prlimit set them).
    std::vector<std::pair<int, rlim_t>> limites;
    // Who runs the program `sem_privilegios`: "nobody", unless a test needs a user of its own.
    uid_t usuario_sem_privilegios = 65534;
    std::string entrada;          // the program's standard input: this file, or /dev/null
    long limite_de_tamanho = -1;  // bytes a file written by the program may reach; -1: none

    void SetUp() override {
        std::random_device aleatorio;
        pasta = std::filesystem::temp_directory_path() / ("extrator-cli-" + std::to_string(aleatorio()));
        std::filesystem::create_directories(pasta);
    }
    void TearDown() override {
        std::error_code erro;
        std::filesystem::remove_all(pasta, erro);
    }

    // The program with standard output and standard error in files of the test's folder, or
    // standard output on `saida_padrao` (not read back: /dev/full has no end). With
    // `sem_privilegios`, a test run as root runs the program as "nobody", to whom file
    // permissions apply.
    Saida executar(std::vector<std::string> argumentos, const std::string& saida_padrao = {},
                   bool sem_privilegios = false) {
        const bool trocar_usuario = sem_privilegios && geteuid() == 0;
        // The build folder may sit inside a folder only its owner can enter (a fresh clone
        // in a private temporary folder): "nobody" runs a copy kept in the test's own folder.
        std::string programa = EXTRATOR_CLI;
        if (trocar_usuario) {
            const std::filesystem::path copia = pasta / "extrator-qrcode-pdf-cli";
            if (!std::filesystem::exists(copia)) std::filesystem::copy_file(EXTRATOR_CLI, copia);
            std::filesystem::permissions(copia, std::filesystem::perms(0755));
            programa = copia.string();
        }
        argumentos.insert(argumentos.begin(), programa);
        std::vector<char*> argv;
        for (std::string& a : argumentos) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string saida = saida_padrao.empty() ? (pasta / "saida").string() : saida_padrao;
        const std::string erro = (pasta / "erro").string();
        Saida s;
        // Only async-signal-safe calls between fork and exec.
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd_saida = open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int fd_erro = open(erro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd_saida < 0 || fd_erro < 0 || dup2(fd_saida, 1) < 0 || dup2(fd_erro, 2) < 0) _exit(125);
            const int fd_entrada = open(entrada.empty() ? "/dev/null" : entrada.c_str(), O_RDONLY);
            if (fd_entrada < 0 || dup2(fd_entrada, 0) < 0) _exit(125);
            if (limite_de_tamanho >= 0) {
                const rlimit limite{rlim_t(limite_de_tamanho), rlim_t(limite_de_tamanho)};
                if (setrlimit(RLIMIT_FSIZE, &limite) != 0) _exit(125);
            }
            for (const auto& [recurso, valor] : limites) {
                const rlimit limite{valor, valor};
                if (setrlimit(recurso, &limite) != 0) _exit(124);
            }
            if (trocar_usuario && (setgid(usuario_sem_privilegios) != 0 || setuid(usuario_sem_privilegios) != 0)) _exit(126);
            execve(argv[0], argv.data(), environ);
            _exit(127);
        }
        if (pid > 0) {
            int estado = 0;
            waitpid(pid, &estado, 0);
            s.status = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
        }
        if (saida_padrao.empty()) s.saida = ler(saida);
        s.erro = ler(erro);
        return s;
    }

    std::string pdf_com_codigo(const std::string& texto, const std::filesystem::path& caminho = {}) {
        PdfFixture pdf;
        pdf.desenhar_qr_vetorial(pdf.nova_pagina(), qr_modulos(texto), 20, 20, 3);
        const std::string destino = (caminho.empty() ? pasta / "código.pdf" : caminho).string();
        pdf.salvar(destino);
        return destino;
    }

    // A small page with a blue box and no code: every zoom step is tried, so it is kept small.
    std::string pdf_sem_codigo(const std::filesystem::path& caminho) {
        PdfFixture pdf;
        pdf.adicionar_conteudo(pdf.nova_pagina(60, 60), "0 0 1 rg 10 10 40 20 re f\n");
        pdf.salvar(caminho.string());
        return caminho.string();
    }

    // The program with standard output and standard error on one pseudo-terminal, as a person
    // at a terminal runs it: all it wrote there, and its exit status.
    // With `saida_padrao`, standard output goes to that file instead: then `saida` is what
    // the file got, and `erro` what the terminal showed.
    Saida executar_no_terminal(std::vector<std::string> argumentos, const std::string& saida_padrao = {}) {
        Saida s;
        const int mestre = posix_openpt(O_RDWR | O_NOCTTY);
        if (mestre < 0 || grantpt(mestre) != 0 || unlockpt(mestre) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return s;
        }
        const std::string escravo = ptsname(mestre);
        argumentos.insert(argumentos.begin(), EXTRATOR_CLI);
        std::vector<char*> argv;
        for (std::string& a : argumentos) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, 1, escravo.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_adddup2(&acoes, 1, 2);
        if (!saida_padrao.empty())
            posix_spawn_file_actions_addopen(&acoes, 1, saida_padrao.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(&acoes, mestre);
        pid_t pid;
        const bool iniciou = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&acoes);
        // Read while it runs: a terminal holds only a few kilobytes that no one has read.
        bool fim = !iniciou;
        int estado = 0;
        while (!fim) {
            pollfd p{mestre, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[4096];
                const ssize_t n = read(mestre, buf, sizeof buf);
                if (n > 0) s.saida.append(buf, std::size_t(n));
            }
            fim = waitpid(pid, &estado, WNOHANG) == pid;
        }
        // What is left once it has ended.
        for (pollfd p{mestre, POLLIN, 0}; poll(&p, 1, 50) > 0;) {
            char buf[4096];
            const ssize_t n = read(mestre, buf, sizeof buf);
            if (n <= 0) break;
            s.saida.append(buf, std::size_t(n));
        }
        close(mestre);
        if (!saida_padrao.empty()) {
            s.erro = std::move(s.saida);
            s.saida = ler(saida_padrao);
        }
        if (iniciou) s.status = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
        return s;
    }
};

// The error report on standard output: what the window shows, line for line. Returns the
// lines from "ERRO DURANTE O PROCESSAMENTO:" on.
std::vector<std::string> relatorio_de_erro(const std::string& saida) {
    const std::vector<std::string> l = linhas(saida);
    const auto erro = std::find(l.begin(), l.end(), "ERRO DURANTE O PROCESSAMENTO:");
    return {erro, l.end()};
}

TEST_F(LinhaDeComando, FalhasTrazemORelatorioInteiro) {
    const std::string nao_pdf = (pasta / "texto.pdf").string();
    std::ofstream(nao_pdf) << "isto não é um PDF\n";
    struct Caso {
        std::string arquivo;
        std::string mensagem;  // empty: any message for the person
        std::string tipo;      // of the innermost failure
        std::string mensagem_do_tipo;
    };
    const Caso casos[] = {
        {(pasta / "não existe.pdf").string(), "O arquivo PDF não foi encontrado.", "extrator::ErroArquivoNaoEncontrado",
         "O arquivo PDF não foi encontrado."},
        {nao_pdf, "", "extrator::pdf::ErroMuPDF", "no objects found"},
        // A path that ends with a slash names a folder.
        {(pasta / "sem pasta/").string(), "A pasta não foi encontrada.", "extrator::cli::ErroPasta",
         "A pasta não foi encontrada."},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.arquivo);
        const Saida s = executar({caso.arquivo});
        EXPECT_EQ(s.status, 2);
        const std::vector<std::string> r = relatorio_de_erro(s.saida);
        ASSERT_GE(r.size(), 6u) << s.saida;
        if (!caso.mensagem.empty()) EXPECT_EQ(r[1], caso.mensagem);
        EXPECT_FALSE(r[1].empty());
        EXPECT_EQ(r[2], "Tipo: " + caso.tipo);
        EXPECT_EQ(r[3], "Mensagem: " + caso.mensagem_do_tipo);
        EXPECT_EQ(r[4], "Pilha de chamadas no lançamento:");
        EXPECT_EQ(r[5].rfind("0# ", 0), 0u);
        // The diagnostic is one message ending with LF: the output ends with an empty line.
        EXPECT_TRUE(s.saida.ends_with("\n\n")) << s.saida;
        EXPECT_EQ(s.saida.find("Nenhum QRCode foi encontrado."), std::string::npos);
    }
}

// With --json, one file or many, standard output is one array of per-file objects; a failed
// run's object carries its error report.
TEST_F(LinhaDeComando, JsonDeUmaFalhaEhUmObjetoComErro) {
    struct Caso {
        std::string caminho;
        std::string mensagem;
        std::string tipo;
    };
    const Caso casos[] = {
        {(pasta / "sumiu.pdf").string(), "O arquivo PDF não foi encontrado.", "extrator::ErroArquivoNaoEncontrado"},
        // Without a slash at the end, a path that is not there is taken for a file.
        {(pasta / "sumiu").string(), "O arquivo PDF não foi encontrado.", "extrator::ErroArquivoNaoEncontrado"},
        {(pasta / "sumiu/").string(), "A pasta não foi encontrada.", "extrator::cli::ErroPasta"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.caminho);
        const Saida s = executar({"--json", caso.caminho});
        EXPECT_EQ(s.status, 2);
        const std::string inicio = "[\n {\"arquivo\": \"" + caso.caminho + "\", \"resultados\": [], \"erro\": {\"mensagem\": \"" +
                                   caso.mensagem + "\", \"tipo\": \"" + caso.tipo + "\", \"diagnostico\": \"Tipo: " + caso.tipo +
                                   "\\nMensagem: " + caso.mensagem + "\\nPilha de chamadas no lançamento:\\n0# ";
        EXPECT_EQ(s.saida.substr(0, inicio.size()), inicio) << s.saida;
        EXPECT_TRUE(s.saida.ends_with("\\n\"}}\n]\n")) << s.saida;
        // The brackets and one object on a line: every line break inside is escaped.
        EXPECT_EQ(linhas(s.saida).size(), 3u) << s.saida;
        // Standard error names the file and says what went wrong; the log is left out.
        EXPECT_EQ(s.erro, "extrator-qrcode-pdf-cli: " + caso.caminho + ": " + caso.mensagem + "\n");
        // Unless asked for: the log lines, report included, then go to standard error.
        const Saida verboso = executar({"--json", "--verboso", caso.caminho});
        EXPECT_EQ(verboso.saida, s.saida);
        EXPECT_NE(verboso.erro.find("ERRO DURANTE O PROCESSAMENTO:\n" + caso.mensagem + "\nTipo: "), std::string::npos)
            << verboso.erro;
    }
}

TEST_F(LinhaDeComando, ArquivoComCodigo) {
    const std::string pdf = pdf_com_codigo("olá \"mundo\"");
    const Saida texto = executar({pdf});
    EXPECT_EQ(texto.status, 0);
    // One file alone: the lines of its run, without the header of a run among several.
    EXPECT_EQ(texto.saida.rfind("Abrindo PDF...\n", 0), 0u) << texto.saida;
    EXPECT_TRUE(texto.saida.ends_with("PDF fechado.\n\n=== QRCode(s) encontrado(s) ===\nPágina: 1\n"
                                      "Origem: renderização da página\nConteúdo:\nolá \"mundo\"\n" +
                                      HIFENS + "\n"))
        << texto.saida;
    EXPECT_EQ(texto.saida.find("ERRO"), std::string::npos);

    const Saida sequencial = executar({"--jobs", "1", pdf});
    EXPECT_EQ(sequencial.status, 0);
    EXPECT_EQ(sequencial.saida, texto.saida);

    const Saida json = executar({"--json", pdf});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.saida, "[\n {\"arquivo\": \"" + pdf + "\", \"resultados\": [\n"
                          "  {\"pagina\": 1, \"origem\": \"renderização da página\", \"texto\": \"olá \\\"mundo\\\"\", "
                          "\"conteudo\": {\"tipo\": \"texto\", \"valido\": null, \"problemas\": [], \"campos\": {}}}\n"
                          " ]}\n]\n");
    EXPECT_EQ(json.erro, "");
    const Saida verboso = executar({"--json", "--verboso", pdf});
    EXPECT_EQ(verboso.saida, json.saida);
    EXPECT_NE(verboso.erro.find("Conteúdo:\nolá \"mundo\"\n"), std::string::npos);
}

TEST_F(LinhaDeComando, AjudaVersaoEErrosDeUso) {
    const std::string pdf = pdf_com_codigo("não deve ser lido");
    struct Caso {
        std::vector<std::string> argumentos;
        int status;
        std::string comeco_da_saida;  // of standard output; empty: nothing at all
        std::string erro;             // the whole of standard error
    };
    const std::string veja = " Use --help para ver o uso.\n";
    const Caso casos[] = {
        {{"--help"}, 0, "Uso: extrator-qrcode-pdf-cli [opções] ARQUIVO.pdf|PASTA|-...\n", ""},
        {{"-h"}, 0, "Uso: extrator-qrcode-pdf-cli [opções] ARQUIVO.pdf|PASTA|-...\n", ""},
        {{"-V"}, 0, "extrator-qrcode-pdf-cli ", ""},
        {{pdf, "-j"}, 2, "", "extrator-qrcode-pdf-cli: a opção -j precisa de um número." + veja},
        {{"-j0", pdf}, 2, "", "extrator-qrcode-pdf-cli: valor inválido para -j: '0' (use um número de 1 a 4096)." + veja},
        {{"--csv", "--json", pdf}, 2, "",
         "extrator-qrcode-pdf-cli: as opções --csv e --json não podem ser usadas juntas: escolha uma saída." + veja},
        {{"-", "-"}, 2, "", "extrator-qrcode-pdf-cli: a entrada padrão (-) só pode ser indicada uma vez." + veja},
        {{"--help", "--nada"}, 2, "", "extrator-qrcode-pdf-cli: opção desconhecida: --nada." + veja},
        {{"--version"}, 0, "extrator-qrcode-pdf-cli ", ""},
        {{"--nada", pdf}, 2, "", "extrator-qrcode-pdf-cli: opção desconhecida: --nada." + veja},
        {{"-x", pdf}, 2, "", "extrator-qrcode-pdf-cli: opção desconhecida: -x." + veja},
        {{}, 2, "", "extrator-qrcode-pdf-cli: nenhum arquivo PDF foi indicado." + veja},
        {{"--json", "--jobs", "2"}, 2, "", "extrator-qrcode-pdf-cli: nenhum arquivo PDF foi indicado." + veja},
        {{pdf, "--jobs"}, 2, "", "extrator-qrcode-pdf-cli: a opção --jobs precisa de um número." + veja},
        {{"--jobs", "0", pdf}, 2, "",
         "extrator-qrcode-pdf-cli: valor inválido para --jobs: '0' (use um número de 1 a 4096)." + veja},
        {{"--jobs=2x", pdf}, 2, "",
         "extrator-qrcode-pdf-cli: valor inválido para --jobs: '2x' (use um número de 1 a 4096)." + veja},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(juntar_argumentos(caso.argumentos));
        const Saida s = executar(caso.argumentos);
        EXPECT_EQ(s.status, caso.status);
        if (caso.comeco_da_saida.empty())
            EXPECT_EQ(s.saida, "");
        else
            EXPECT_EQ(s.saida.substr(0, caso.comeco_da_saida.size()), caso.comeco_da_saida);
        EXPECT_EQ(s.erro, caso.erro);
    }
    // The version is a number; the help names every option and the exit statuses.
    const Saida versao = executar({"--version"});
    EXPECT_TRUE(versao.saida.size() > 25 && std::isdigit(static_cast<unsigned char>(versao.saida[24])) &&
                versao.saida.ends_with("\n") && linhas(versao.saida).size() == 1)
        << versao.saida;
    const Saida ajuda = executar({"--help"});
    for (const char* trecho : {"-j, --jobs N", "--json", "--csv", "--codigos", "\\n (LF)", "--verboso", "-r, --recursivo",
                               "-h, --help", "-V, --version", "Saída 0", "130"})
        EXPECT_NE(ajuda.saida.find(trecho), std::string::npos) << trecho;
}

// A folder of several PDFs: each gets its own run, in order of name, and the output is
// exactly that of the files run one by one in the plain sequential order, each after the
// header that names it.
TEST_F(LinhaDeComando, VariosArquivosEPastas) {
    const std::filesystem::path docs = pasta / "boletos";
    std::filesystem::create_directories(docs / "antigos");
    const std::string b = pdf_com_codigo("segundo", docs / "b.pdf");
    const std::string a = pdf_com_codigo("primeiro", docs / "a.pdf");
    const std::string maiusculo = pdf_com_codigo("maiúsculo", docs / "C.PDF");
    std::ofstream(docs / "quebrado.pdf") << "isto não é um PDF\n";
    const std::string quebrado = (docs / "quebrado.pdf").string();
    std::ofstream(docs / "leia-me.txt") << "não é PDF\n";
    const std::string antigo = pdf_com_codigo("antigo", docs / "antigos" / "velho.pdf");
    const std::string vazio = pdf_sem_codigo(pasta / "vazio.pdf");

    // Each file alone, in the plain sequential order.
    std::map<std::string, Saida> sozinho;
    for (const std::string& f : {a, b, maiusculo, quebrado, antigo, vazio}) sozinho[f] = executar({"--jobs", "1", f});
    EXPECT_EQ(sozinho[quebrado].status, 2);
    EXPECT_EQ(sozinho[vazio].status, 1);
    auto juntos = [&](const std::vector<std::string>& arquivos) {
        std::string todos;
        for (const std::string& f : arquivos) todos += cabecalho(f) + sozinho[f].saida;
        return todos;
    };

    struct Caso {
        std::vector<std::string> argumentos;
        std::vector<std::string> arquivos;  // in the order of their runs
        int status;
        std::string erro;  // the whole of standard error
    };
    const std::string nao_pdf = "extrator-qrcode-pdf-cli: " + quebrado + ": O arquivo escolhido não é um PDF. Escolha um arquivo PDF.\n";
    const Caso casos[] = {
        // Byte order of names: upper case first; the text file and the subfolder left out, or
        // the subfolder's files in order of their paths.
        {{docs.string()}, {maiusculo, a, b, quebrado}, 2, nao_pdf + "4 arquivos: 3 com QR code, 0 sem, 1 com erro.\n"},
        {{"--recursivo", docs.string()}, {maiusculo, a, antigo, b, quebrado}, 2,
         nao_pdf + "5 arquivos: 4 com QR code, 0 sem, 1 com erro.\n"},
        {{"-r", docs.string()}, {maiusculo, a, antigo, b, quebrado}, 2, nao_pdf + "5 arquivos: 4 com QR code, 0 sem, 1 com erro.\n"},
        {{vazio, a}, {vazio, a}, 0, "2 arquivos: 1 com QR code, 1 sem, 0 com erro.\n"},
        {{vazio, vazio}, {vazio, vazio}, 1, "2 arquivos: 0 com QR code, 2 sem, 0 com erro.\n"},
        {{"--jobs", "1", b, (docs / "antigos").string(), vazio}, {b, antigo, vazio}, 0,
         "3 arquivos: 2 com QR code, 1 sem, 0 com erro.\n"},
        {{"-j", "1", b, (docs / "antigos").string(), vazio}, {b, antigo, vazio}, 0,
         "3 arquivos: 2 com QR code, 1 sem, 0 com erro.\n"},
        {{(pasta / "falta.pdf").string(), a}, {}, 2,
         "extrator-qrcode-pdf-cli: " + (pasta / "falta.pdf").string() + ": O arquivo PDF não foi encontrado.\n"
         "2 arquivos: 1 com QR code, 0 sem, 1 com erro.\n"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(juntar_argumentos(caso.argumentos));
        const Saida s = executar(caso.argumentos);
        EXPECT_EQ(s.status, caso.status);
        if (!caso.arquivos.empty()) EXPECT_EQ(s.saida, juntos(caso.arquivos));
        // A line for each file that failed and the summary; neither a pipe nor a file gets progress.
        EXPECT_EQ(s.erro, caso.erro);
    }
    // A missing file fails with its report, and the next one is still run.
    const Saida s = executar({(pasta / "falta.pdf").string(), a});
    EXPECT_NE(s.saida.find("O arquivo PDF não foi encontrado."), std::string::npos);
    EXPECT_TRUE(s.saida.ends_with(cabecalho(a) + sozinho[a].saida)) << s.saida;
    EXPECT_EQ(s.saida.rfind(cabecalho((pasta / "falta.pdf").string()) + "ERRO DURANTE O PROCESSAMENTO:\n", 0), 0u)
        << s.saida;
}

// A folder run with the pool starts each file's search while the one before ends, and holds
// what it logs until its turn: standard output, standard error and the status are those of
// the plain sequential order, file by file, text and JSON. A file that fails, at its opening
// or at a page, fails alone, whether it failed before its turn or once its lines were out.
TEST_F(LinhaDeComando, PastaEmFluxoIgualAUmArquivoPorVez) {
    const std::filesystem::path lote = pasta / "lote";
    std::filesystem::create_directories(lote);
    pdf_com_codigo("primeiro", lote / "1-codigo.pdf");
    {
        PdfFixture pdf;
        pdf.desenhar_qr_vetorial(pdf.nova_pagina(), qr_modulos("segundo, página 1"), 20, 20, 3);
        pdf.desenhar_qr_vetorial(pdf.nova_pagina(), qr_modulos("segundo, página 2"), 20, 20, 3);
        pdf.salvar((lote / "2-duas-paginas.pdf").string());
    }
    {
        // Its last page cannot be loaded: the run fails there, after the pages before it.
        PdfFixture pdf;
        pdf.desenhar_qr_vetorial(pdf.nova_pagina(), qr_modulos("antes do estrago"), 20, 20, 3);
        pdf.adicionar_conteudo(pdf.nova_pagina(60, 60), "0 0 1 rg 10 10 40 20 re f\n");
        pdf.estragar_pagina(pdf.nova_pagina(60, 60));
        pdf.salvar((lote / "3-estragado.pdf").string());
    }
    {
        // Long enough for the next file to fail before its turn.
        PdfFixture pdf;
        pdf.adicionar_conteudo(pdf.nova_pagina(120, 120), "0 0 1 rg 10 10 40 20 re f\n");
        pdf.salvar((lote / "4-sem-codigo.pdf").string());
    }
    std::ofstream(lote / "5-nao-pdf.pdf") << "isto não é um PDF\n";
    pdf_com_codigo("último", lote / "6-ultimo.pdf");

    const Saida sequencial = executar({"--jobs", "1", lote.string()});
    EXPECT_EQ(sequencial.status, 2);
    EXPECT_EQ(sequencial.erro, "extrator-qrcode-pdf-cli: " + (lote / "3-estragado.pdf").string() +
                                   ": A página 3 do PDF está danificada e não pôde ser lida. Tente obter uma nova cópia do arquivo.\n"
                                   "extrator-qrcode-pdf-cli: " + (lote / "5-nao-pdf.pdf").string() +
                                   ": O arquivo escolhido não é um PDF. Escolha um arquivo PDF.\n"
                                   "6 arquivos: 3 com QR code, 1 sem, 2 com erro.\n");
    // The failures are reported, and the files after them still run.
    EXPECT_NE(sequencial.saida.find("A página 3 do PDF está danificada"), std::string::npos) << sequencial.saida;
    EXPECT_NE(sequencial.saida.find("Processando página 3 de 3..."), std::string::npos) << sequencial.saida;
    EXPECT_NE(sequencial.saida.find("Conteúdo:\núltimo\n"), std::string::npos) << sequencial.saida;
    std::size_t relatorios = 0;
    for (auto i = sequencial.saida.find("ERRO DURANTE O PROCESSAMENTO:"); i != std::string::npos;
         i = sequencial.saida.find("ERRO DURANTE O PROCESSAMENTO:", i + 1))
        ++relatorios;
    EXPECT_EQ(relatorios, 2u);
    const Saida sequencial_json = executar({"--json", "--jobs", "1", lote.string()});
    EXPECT_EQ(sequencial_json.status, 2);
    EXPECT_NE(sequencial_json.saida.find("\"texto\": \"último\""), std::string::npos) << sequencial_json.saida;

    // Which file fails before its turn, and which once its lines are out, depends on the timing:
    // the one of the 120 pt page leaves the next one time to fail first.
    for (const std::string trabalhos : {"0", "3"}) {
        SCOPED_TRACE("--jobs " + trabalhos);
        std::vector<std::string> argumentos{lote.string()};
        if (trabalhos != "0") argumentos.insert(argumentos.begin(), {"--jobs", trabalhos});
        const Saida texto = executar(argumentos);
        EXPECT_EQ(texto.status, sequencial.status);
        EXPECT_EQ(texto.saida, sequencial.saida);
        EXPECT_EQ(texto.erro, sequencial.erro);
        argumentos.insert(argumentos.begin(), "--json");
        const Saida json = executar(argumentos);
        EXPECT_EQ(json.status, sequencial_json.status);
        EXPECT_EQ(json.saida, sequencial_json.saida);
        EXPECT_EQ(json.erro, sequencial_json.erro);
    }
}

TEST_F(LinhaDeComando, JsonDeVariosArquivos) {
    const std::string a = pdf_com_codigo("um \"código\"", pasta / "a.pdf");
    const std::string vazio = pdf_sem_codigo(pasta / "vazio.pdf");
    const std::string falta = (pasta / "falta.pdf").string();
    const Saida s = executar({"--json", a, vazio, falta});
    EXPECT_EQ(s.status, 2);
    const std::string inicio = "[\n {\"arquivo\": \"" + a + "\", \"resultados\": [\n"
                               "  {\"pagina\": 1, \"origem\": \"renderização da página\", \"texto\": \"um \\\"código\\\"\", "
                               "\"conteudo\": {\"tipo\": \"texto\", \"valido\": null, \"problemas\": [], \"campos\": {}}}\n"
                               " ]},\n"
                               " {\"arquivo\": \"" + vazio + "\", \"resultados\": []},\n"
                               " {\"arquivo\": \"" + falta + "\", \"resultados\": [], \"erro\": {\"mensagem\": "
                               "\"O arquivo PDF não foi encontrado.\", \"tipo\": \"extrator::ErroArquivoNaoEncontrado\", "
                               "\"diagnostico\": \"Tipo: extrator::ErroArquivoNaoEncontrado\\n";
    EXPECT_EQ(s.saida.substr(0, inicio.size()), inicio) << s.saida;
    EXPECT_TRUE(s.saida.ends_with("\\n\"}}\n]\n")) << s.saida;
    EXPECT_EQ(s.erro, "extrator-qrcode-pdf-cli: " + falta + ": O arquivo PDF não foi encontrado.\n"
                      "3 arquivos: 1 com QR code, 1 sem, 1 com erro.\n");
    // With --verboso the log of every run goes to standard error, in order, each after its header.
    const Saida verboso = executar({"--json", "--verboso", a, vazio, falta});
    EXPECT_EQ(verboso.saida, s.saida);
    EXPECT_LT(verboso.erro.find(cabecalho(a)), verboso.erro.find("Conteúdo:\num \"código\"\n"));
    EXPECT_NE(verboso.erro.find(cabecalho(vazio) + "Abrindo PDF..."), std::string::npos) << verboso.erro;
    EXPECT_NE(verboso.erro.find(cabecalho(falta) + "ERRO DURANTE O PROCESSAMENTO:"), std::string::npos) << verboso.erro;
    EXPECT_LT(verboso.erro.find("Conteúdo:\num \"código\"\n"), verboso.erro.find("Nenhum QRCode foi encontrado."));
    EXPECT_LT(verboso.erro.find("Nenhum QRCode foi encontrado."), verboso.erro.find("ERRO DURANTE O PROCESSAMENTO:"));

    // An empty folder is an empty array; nothing found, status 1.
    std::filesystem::create_directories(pasta / "nada");
    const Saida nada = executar({"--json", (pasta / "nada").string()});
    EXPECT_EQ(nada.status, 1);
    EXPECT_EQ(nada.saida, "[]\n");
}

// A code whose text would retitle the terminal and clear the screen: a terminal sees it
// escaped, and the status texts; a pipe or a file gets the bytes and no status texts.
TEST_F(LinhaDeComando, ControlesEscapadosSoNoTerminal) {
    // U+009B is CSI in the C1 range, which some terminals take as ESC [.
    const std::string texto = "\x1b]0;invadido\x07\x1b[2J \xc2\x9b" "2J fim\x7f.";
    const std::string pdf = pdf_com_codigo(texto);

    const Saida terminal = executar_no_terminal({pdf});
    EXPECT_EQ(terminal.status, 0);
    EXPECT_NE(terminal.saida.find("\\x1b]0;invadido\\x07\\x1b[2J \\u009b2J fim"), std::string::npos) << terminal.saida;
    EXPECT_EQ(terminal.saida.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(terminal.saida.find('\x1b'), std::string::npos);
    EXPECT_EQ(terminal.saida.find('\x07'), std::string::npos);
    // The page lines are not repeated by status lines.
    EXPECT_EQ(terminal.saida.find("Status:"), std::string::npos) << terminal.saida;
    EXPECT_NE(terminal.saida.find("Processando página 1 de 1..."), std::string::npos) << terminal.saida;

    const Saida arquivo = executar({pdf});
    EXPECT_EQ(arquivo.status, 0);
    EXPECT_NE(arquivo.saida.find("Conteúdo:\n" + texto + "\n"), std::string::npos) << arquivo.saida;
    EXPECT_EQ(arquivo.erro, "");

    // With --json the log goes to standard error, escaped when that is the terminal; the JSON
    // escapes the text its own way.
    const Saida json = executar_no_terminal({"--json", "--verboso", pdf});
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.saida.find("\\u001b]0;invadido\\u0007"), std::string::npos) << json.saida;
    EXPECT_NE(json.saida.find("\\x1b]0;invadido"), std::string::npos) << json.saida;
    EXPECT_EQ(json.saida.find('\x1b'), std::string::npos);
    // The JSON too escapes the C1 controls and DEL on a terminal, its own way.
    EXPECT_NE(json.saida.find("\\u009b2J fim\\u007f.\", \"conteudo\""), std::string::npos) << json.saida;
    EXPECT_EQ(json.saida.find("\xc2\x9b"), std::string::npos) << json.saida;
    EXPECT_EQ(json.saida.find('\x7f'), std::string::npos) << json.saida;
}

// Standard output that cannot take what is written (a full disk): the program says so on
// standard error and ends with status 2 after the file it was on, whatever it found.
TEST_F(LinhaDeComando, SaidaQueNaoPodeSerEscritaDaStatus2) {
    const std::string pdf = pdf_com_codigo("escrito em lugar nenhum");
    const std::string vazio = pdf_sem_codigo(pasta / "vazio.pdf");
    const std::string mensagem =
        "extrator-qrcode-pdf-cli: não foi possível escrever na saída padrão: No space left on device.\n";
    const std::vector<std::string> casos[] = {
        {pdf}, {vazio}, {"--json", pdf}, {"--json", vazio}, {"--json", pdf, vazio}, {pdf, vazio}, {"--help"}, {"--version"},
    };
    for (const auto& argumentos : casos) {
        SCOPED_TRACE(juntar_argumentos(argumentos));
        const Saida s = executar(argumentos, "/dev/full");
        EXPECT_EQ(s.status, 2);
        // Said once; with --json, whose log goes to standard error, no file is run once the
        // opening bracket is lost.
        EXPECT_EQ(s.erro, mensagem);
    }
}

// A subfolder that cannot be listed is left out with one line on standard error; the rest of
// the folder is still run, and the status says that not everything was read.
TEST_F(LinhaDeComando, SubpastaIlegivelEhPuladaEOResto) {
    const std::filesystem::path docs = pasta / "docs";
    std::filesystem::create_directories(docs / "trancada");
    std::filesystem::create_directories(docs / "zeta");
    const std::string a = pdf_com_codigo("primeiro", docs / "a.pdf");
    pdf_com_codigo("trancado", docs / "trancada" / "t.pdf");
    const std::string z = pdf_com_codigo("último", docs / "zeta" / "z.pdf");
    ASSERT_EQ(chmod((docs / "trancada").c_str(), 0), 0);
    const std::string aviso = "extrator-qrcode-pdf-cli: a pasta " + (docs / "trancada").string() +
                              " não pôde ser lida e foi ignorada: Permission denied.\n";

    const Saida json = executar({"--json", "--recursivo", docs.string()}, {}, true);
    const Saida texto = executar({"--recursivo", docs.string()}, {}, true);
    chmod((docs / "trancada").c_str(), 0755);
    if (json.status == 127)
        GTEST_SKIP() << "\"nobody\" cannot reach the test's folder " << pasta << " to run the program";

    EXPECT_EQ(json.status, 2);
    EXPECT_NE(json.saida.find("\"arquivo\": \"" + a + "\""), std::string::npos) << json.saida;
    EXPECT_NE(json.saida.find("\"arquivo\": \"" + z + "\""), std::string::npos) << json.saida;
    EXPECT_EQ(json.saida.find("trancad"), std::string::npos) << json.saida;
    EXPECT_EQ(json.erro.rfind(aviso, 0), 0u) << json.erro;

    EXPECT_EQ(texto.status, 2);
    EXPECT_EQ(texto.erro, aviso + "2 arquivos: 2 com QR code, 0 sem, 0 com erro.\n");
    EXPECT_LT(texto.saida.find(cabecalho(a)), texto.saida.find(cabecalho(z))) << texto.saida;
    EXPECT_NE(texto.saida.find("Conteúdo:\nprimeiro\n"), std::string::npos) << texto.saida;
    EXPECT_NE(texto.saida.find("Conteúdo:\núltimo\n"), std::string::npos) << texto.saida;
    EXPECT_EQ(texto.saida.find("trancad"), std::string::npos) << texto.saida;
}

// A file name that is not UTF-8 (Linux allows any bytes but "/" and NUL): the file is still
// read by its own name, written as valid UTF-8 with U+FFFD for each stray byte, and the
// program says so on standard error.
TEST_F(LinhaDeComando, NomeQueNaoEhUTF8SaiComoUTF8Valido) {
    const std::filesystem::path docs = pasta / "nomes";
    std::filesystem::create_directories(docs);
    pdf_com_codigo("de nome estranho", docs / std::string("boleto-\xff\xc3.pdf"));
    const std::string visivel = (docs / "boleto-\uFFFD\uFFFD.pdf").string();
    const std::string aviso = "extrator-qrcode-pdf-cli: o nome " + visivel +
                              " não é UTF-8 válido: cada byte que não o é aparece como U+FFFD (\uFFFD).\n";

    const Saida json = executar({"--json", docs.string()});
    EXPECT_EQ(json.status, 0);
    EXPECT_TRUE(plataforma::utf8_valido(json.saida)) << json.saida;
    EXPECT_NE(json.saida.find("{\"arquivo\": \"" + visivel + "\", \"resultados\": [\n  {\"pagina\": 1, "),
              std::string::npos)
        << json.saida;
    EXPECT_NE(json.saida.find("\"texto\": \"de nome estranho\""), std::string::npos) << json.saida;
    EXPECT_EQ(json.erro.rfind(aviso, 0), 0u) << json.erro;

    const Saida texto = executar({docs.string()});
    EXPECT_EQ(texto.status, 0);
    EXPECT_TRUE(plataforma::utf8_valido(texto.saida)) << texto.saida;
    EXPECT_EQ(texto.saida.rfind(cabecalho(visivel) + "Abrindo PDF...\n", 0), 0u) << texto.saida;
    EXPECT_EQ(texto.erro, aviso + "1 arquivo: 1 com QR code, 0 sem, 0 com erro.\n");
}

// A CSV reader as RFC 4180 reads one, with ";" between fields: each row its fields, a quoted
// field's doubled quotes made one and its separators and line breaks kept. False when the text
// is not such CSV (a quote inside an unquoted field, a quote left open, a row that does not end
// with CR LF).
bool ler_csv(const std::string& texto, std::vector<std::vector<std::string>>& linhas) {
    std::vector<std::string> campos;
    std::string campo;
    bool entre_aspas = false, citado = false;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (entre_aspas) {
            if (c != '"') {
                campo += c;
            } else if (i + 1 < texto.size() && texto[i + 1] == '"') {
                campo += '"';
                ++i;
            } else {
                entre_aspas = false;
            }
        } else if (c == '"') {
            if (!campo.empty() || citado) return false;
            entre_aspas = citado = true;
        } else if (c == ';') {
            campos.push_back(std::move(campo));
            campo.clear();
            citado = false;
        } else if (c == '\r') {
            if (i + 1 >= texto.size() || texto[i + 1] != '\n') return false;
            ++i;
            campos.push_back(std::move(campo));
            linhas.push_back(std::move(campos));
            campo.clear();
            campos.clear();
            citado = false;
        } else if (c == '\n' || (citado && !entre_aspas)) {
            return false;
        } else {
            campo += c;
        }
    }
    return !entre_aspas && campo.empty() && campos.empty();
}

// Every output mode on the same files: JSON, CSV read back by a CSV reader, the codes alone,
// each the same with one worker and with the pool; the log only when asked for.
TEST_F(LinhaDeComando, ModosDeSaida) {
    // A text with every character CSV must quote, a line break that --codigos must escape, and
    // a text found in two files, which --codigos writes once.
    const std::string dificil = "a;b \"c\"\r\nd\ne";
    const std::string a = (pasta / "a.pdf").string();
    {
        PdfFixture pdf;
        pdf.desenhar_qr_vetorial(pdf.nova_pagina(), qr_modulos(dificil), 20, 20, 3);
        pdf.desenhar_qr_vetorial(pdf.nova_pagina(), qr_modulos("repetido"), 20, 20, 3);
        pdf.salvar(a);
    }
    const std::string b = pdf_com_codigo("repetido", pasta / "b.pdf");
    const std::string vazio = pdf_sem_codigo(pasta / "vazio.pdf");
    const std::string falta = (pasta / "falta.pdf").string();
    const std::string renderizacao = "renderização da página";
    const std::string nao_encontrado = "O arquivo PDF não foi encontrado.";
    const std::vector<std::string> todos{a, b, vazio, falta};

    struct Caso {
        std::vector<std::string> argumentos;
        std::string saida;  // the whole of standard output; for --json, its beginning
        int status;
    };
    // A plain text's content: no kind of its own, nothing to check.
    const std::string TEXTO = "\"conteudo\": {\"tipo\": \"texto\", \"valido\": null, \"problemas\": [], \"campos\": {}}";
    const Caso casos[] = {
        {{"--codigos"}, "a;b \"c\"\\r\\nd\\ne\nrepetido\n", 2},
        {{"--csv"},
         "\xEF\xBB\xBF" "arquivo;pagina;origem;texto;erro;tipo;valido;descricao\r\n" + a + ";1;" + renderizacao +
             ";\"a;b \"\"c\"\"\r\nd\ne\";;texto;;Texto\r\n" + a + ";2;" + renderizacao + ";repetido;;texto;;Texto\r\n" + b +
             ";1;" + renderizacao + ";repetido;;texto;;Texto\r\n" + vazio + ";;;;;;;\r\n" + falta + ";;;;" + nao_encontrado +
             ";;;\r\n",
         2},
        {{"--json"},
         "[\n {\"arquivo\": \"" + a + "\", \"resultados\": [\n  {\"pagina\": 1, \"origem\": \"" + renderizacao +
             "\", \"texto\": \"a;b \\\"c\\\"\\r\\nd\\ne\", " + TEXTO + "},\n  {\"pagina\": 2, \"origem\": \"" +
             renderizacao + "\", \"texto\": \"repetido\", " + TEXTO + "}\n ]},\n {\"arquivo\": \"" + b +
             "\", \"resultados\": [\n  {\"pagina\": 1, \"origem\": \"" + renderizacao + "\", \"texto\": \"repetido\", " +
             TEXTO + "}\n ]},\n {\"arquivo\": \"" + vazio + "\", \"resultados\": []},\n",
         2},
        // One file, nothing found: the CSV still has its row, the codes nothing at all.
        {{"--codigos", vazio}, "", 1},
        {{"--csv", vazio}, "\xEF\xBB\xBF" "arquivo;pagina;origem;texto;erro;tipo;valido;descricao\r\n" + vazio + ";;;;;;;\r\n", 1},
    };
    const std::string erro_de_todos = "extrator-qrcode-pdf-cli: " + falta + ": " + nao_encontrado +
                                      "\n4 arquivos: 2 com QR code, 1 sem, 1 com erro.\n";
    for (const Caso& caso : casos) {
        for (const char* trabalhos : {"1", "0"}) {
            std::vector<std::string> argumentos = caso.argumentos;
            if (argumentos.size() == 1) argumentos.insert(argumentos.end(), todos.begin(), todos.end());
            if (std::string(trabalhos) != "0") argumentos.insert(argumentos.begin(), {"-j", trabalhos});
            SCOPED_TRACE(juntar_argumentos(argumentos));
            const Saida s = executar(argumentos);
            EXPECT_EQ(s.status, caso.status);
            if (caso.argumentos.front() == "--json")
                EXPECT_EQ(s.saida.substr(0, caso.saida.size()), caso.saida);
            else
                EXPECT_EQ(s.saida, caso.saida);
            EXPECT_EQ(s.erro, caso.argumentos.size() == 1 ? erro_de_todos : "");
        }
    }

    // Read back, the CSV holds the texts, pages and origins of the JSON's records, and the
    // failure's message in its own column.
    const Saida csv = executar({"--csv", a, b, vazio, falta});
    ASSERT_TRUE(csv.saida.starts_with("\xEF\xBB\xBF"));
    std::vector<std::vector<std::string>> linhas_lidas;
    ASSERT_TRUE(ler_csv(csv.saida.substr(3), linhas_lidas)) << csv.saida;
    const std::vector<std::vector<std::string>> esperadas{
        {"arquivo", "pagina", "origem", "texto", "erro", "tipo", "valido", "descricao"},
        {a, "1", renderizacao, dificil, "", "texto", "", "Texto"},
        {a, "2", renderizacao, "repetido", "", "texto", "", "Texto"},
        {b, "1", renderizacao, "repetido", "", "texto", "", "Texto"},
        {vazio, "", "", "", "", "", "", ""},
        {falta, "", "", "", nao_encontrado, "", "", ""},
    };
    EXPECT_EQ(linhas_lidas, esperadas);

    // --verboso adds the log on standard error and leaves standard output as it was.
    const Saida verboso = executar({"--csv", "--verboso", a, b, vazio, falta});
    EXPECT_EQ(verboso.saida, csv.saida);
    EXPECT_NE(verboso.erro.find(cabecalho(a) + "Abrindo PDF...\n"), std::string::npos) << verboso.erro;
    EXPECT_TRUE(verboso.erro.ends_with(erro_de_todos)) << verboso.erro;
}

// On a terminal, standard error gets one line that rewrites itself while standard output goes
// to a file, and that line is cleared before the summary; a name holding a line break cannot
// fake lines there.
TEST_F(LinhaDeComando, ProgressoNumaSoLinhaDoTerminal) {
    const std::filesystem::path docs = pasta / "docs";
    std::filesystem::create_directories(docs);
    const std::string a = pdf_com_codigo("primeiro", docs / "a.pdf");
    {
        PdfFixture pdf;
        pdf.desenhar_qr_vetorial(pdf.nova_pagina(), qr_modulos("segundo"), 20, 20, 3);
        pdf.adicionar_conteudo(pdf.nova_pagina(60, 60), "0 0 1 rg 10 10 40 20 re f\n");
        pdf.salvar((docs / "b.pdf").string());
    }
    const Saida s = executar_no_terminal({"--codigos", docs.string()}, (pasta / "codigos").string());
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.saida, "primeiro\nsegundo\n");
    for (const char* trecho : {"\rarquivo 1 de 2 · página 1 de 1", "\rarquivo 2 de 2 · página 1 de 2",
                               "\rarquivo 2 de 2 · página 2 de 2"})
        EXPECT_NE(s.erro.find(trecho), std::string::npos) << trecho << "\n" << s.erro;
    // Cleared with spaces, then the summary on a line of its own (the terminal writes CR LF).
    // Spaces as many as the line's characters ("·" and "á" take two bytes each, one column).
    const std::string limpa = "\r" + std::string(std::string("arquivo 2 de 2 · página 2 de 2").size() - 2, ' ') + "\r";
    EXPECT_TRUE(s.erro.ends_with(limpa + "2 arquivos: 2 com QR code, 0 sem, 0 com erro.\r\n")) << s.erro;
    EXPECT_EQ(s.erro.find("Abrindo PDF"), std::string::npos) << s.erro;

    // A name with line feeds shows as one line, its controls escaped, wherever it is written.
    const std::filesystem::path estranhos = pasta / "estranhos";
    std::filesystem::create_directories(estranhos);
    const std::string falso = "x\nPágina: 1\n\x1b[2J.pdf";
    std::ofstream(estranhos / falso) << "isto não é um PDF\n";
    pdf_com_codigo("verdadeiro", estranhos / "y.pdf");
    const Saida t = executar_no_terminal({estranhos.string()});
    EXPECT_EQ(t.status, 2);
    const std::string escapado = (estranhos / "x\\x0aPágina: 1\\x0a\\x1b[2J.pdf").string();
    EXPECT_NE(t.saida.find("Arquivo selecionado: " + escapado + "\r\n"), std::string::npos) << t.saida;
    EXPECT_NE(t.saida.find("extrator-qrcode-pdf-cli: " + escapado + ": O arquivo escolhido não é um PDF."), std::string::npos)
        << t.saida;
    EXPECT_EQ(t.saida.find('\x1b'), std::string::npos) << t.saida;
    std::size_t paginas = 0;
    for (const std::string& linha : linhas(t.saida)) paginas += linha.starts_with("Página: 1");
    EXPECT_EQ(paginas, 1u) << t.saida;
}

// "-" reads one PDF from standard input; a folder whose PDFs are all in subfolders says how to
// include them; what a folder's listing leaves out is said.
TEST_F(LinhaDeComando, EntradaPadraoEAvisosDasPastas) {
    const std::string a = pdf_com_codigo("da entrada", pasta / "a.pdf");
    const Saida do_arquivo = executar({"--json", a});
    entrada = a;
    for (const std::vector<std::string>& argumentos : std::vector<std::vector<std::string>>{{"--json", "-"}, {"-j", "1", "--json", "-"}}) {
        SCOPED_TRACE(juntar_argumentos(argumentos));
        const Saida s = executar(argumentos);
        EXPECT_EQ(s.status, 0);
        std::string esperado = do_arquivo.saida;
        esperado.replace(esperado.find(a), a.size(), "-");
        EXPECT_EQ(s.saida, esperado);
        EXPECT_EQ(s.erro, "");
    }
    entrada = (pasta / "vazio.pdf").string();
    std::ofstream(entrada) << "";
    const Saida vazia = executar({"--codigos", "-"});
    EXPECT_EQ(vazia.status, 2);
    EXPECT_TRUE(vazia.erro.starts_with("extrator-qrcode-pdf-cli: -: ")) << vazia.erro;
    entrada.clear();

    const std::filesystem::path docs = pasta / "docs";
    std::filesystem::create_directories(docs / "2024");
    const std::string dentro = pdf_com_codigo("de baixo", docs / "2024" / "c.pdf");
    const Saida sem = executar({"--codigos", docs.string()});
    EXPECT_EQ(sem.status, 1);
    EXPECT_EQ(sem.saida, "");
    EXPECT_EQ(sem.erro, "extrator-qrcode-pdf-cli: a pasta " + docs.string() +
                            " não tem PDFs, mas as subpastas dela têm: use --recursivo (-r) para incluí-los.\n"
                            "0 arquivos: 0 com QR code, 0 sem, 0 com erro.\n");

    std::filesystem::create_symlink(pasta / "sumiu.pdf", docs / "quebrado.pdf");
    std::filesystem::create_symlink(docs / "laco.pdf", docs / "laco.pdf");
    ASSERT_EQ(mkfifo((docs / "canal.pdf").c_str(), 0644), 0);
    const Saida r = executar({"--codigos", "-r", docs.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.saida, "de baixo\n");
    const std::string aviso = "extrator-qrcode-pdf-cli: ";
    EXPECT_EQ(r.erro, aviso + (docs / "canal.pdf").string() + " foi ignorado: não é um arquivo comum.\n" + aviso + "o link " +
                          (docs / "laco.pdf").string() + " foi ignorado: ele aponta para si mesmo.\n" + aviso + "o link " +
                          (docs / "quebrado.pdf").string() + " foi ignorado: ele aponta para um caminho que não existe.\n" +
                          "1 arquivo: 1 com QR code, 0 sem, 0 com erro.\n");
}

// Ctrl-C or SIGTERM in a folder run: the output ends after the files that were finished, still
// whole (a JSON array closed, CSV rows whole), standard error says how far it got, the status
// is 128 + the signal, and the copy of standard input is gone. Standard input is a pipe kept
// open, so the run is still on a later file, or waiting for standard input, when the signal
// comes: the run then ends by itself, its scan stopped, or the output is closed for it.
TEST_F(LinhaDeComando, InterrupcaoDeixaSaidaInteira) {
    const std::string a = pdf_com_codigo("antes do sinal", pasta / "a.pdf");
    // Every zoom step is tried on a page with no code: the signal comes during its search, or
    // after it when the machine is quick.
    const std::string lento = pdf_sem_codigo(pasta / "lento.pdf");
    std::string grande = (pasta / "grande.pdf").string();
    {
        PdfFixture pdf;
        pdf.adicionar_conteudo(pdf.nova_pagina(), "0 0 1 rg 10 10 120 60 re f\n");
        pdf.salvar(grande);
    }
    auto json = [&](std::vector<std::string> arquivos) {
        arquivos.insert(arquivos.begin(), "--json");
        return executar(arquivos).saida;
    };
    const std::string so_a = json({a});
    enum class Quando { registro, copia };
    struct Caso {
        std::vector<std::string> argumentos;
        int sinal;
        std::vector<std::string> saidas;  // by how many files were finished; empty: not possible
        // The signal once the first file's output is out, or once a run ahead is reading
        // standard input: then the search of the file before it, still going, stops, and the
        // run ends while that thread still reads.
        Quando quando = Quando::registro;
    };
    const Caso casos[] = {
        {{"--json", a, "-"}, SIGINT, {"", so_a}},
        {{"-j", "1", "--json", a, "-"}, SIGTERM, {"", so_a}},
        {{"--csv", a, "-"}, SIGTERM, {"", executar({"--csv", a}).saida}},
        {{"-j", "1", "--codigos", a, "-"}, SIGINT, {"", "antes do sinal\n"}},
        {{"-j", "1", "--json", a, lento, "-"}, SIGINT, {"", so_a, json({a, lento})}},
        {{"--json", a, lento, "-"}, SIGTERM, {"", so_a, json({a, lento})}},
        {{"--json", grande, a, "-"}, SIGINT, {"[]\n", json({grande}), json({grande, a})}, Quando::copia},
    };
    const std::filesystem::path temporaria = pasta / "tmp";
    std::filesystem::create_directories(temporaria);
    for (const Caso& caso : casos) {
        SCOPED_TRACE(juntar_argumentos(caso.argumentos) + " / sinal " + std::to_string(caso.sinal));
        int canal[2];
        ASSERT_EQ(pipe(canal), 0);
        std::vector<std::string> argumentos = caso.argumentos;
        argumentos.insert(argumentos.begin(), EXTRATOR_CLI);
        std::vector<char*> argv;
        for (std::string& arg : argumentos) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string saida = (pasta / "saida").string(), erro = (pasta / "erro").string();
        const std::string tmpdir = "TMPDIR=" + temporaria.string();
        std::vector<char*> ambiente;
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("TMPDIR=")) ambiente.push_back(*e);
        ambiente.push_back(const_cast<char*>(tmpdir.c_str()));
        ambiente.push_back(nullptr);
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_adddup2(&acoes, canal[0], 0);
        posix_spawn_file_actions_addclose(&acoes, canal[1]);
        posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&acoes, 2, erro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), ambiente.data()), 0);
        posix_spawn_file_actions_destroy(&acoes);
        close(canal[0]);
        // The signal at the moment the case waits for.
        while ((caso.quando == Quando::registro ? ler(saida).find("antes do sinal") == std::string::npos
                                                 : std::filesystem::is_empty(temporaria)) &&
               waitpid(pid, nullptr, WNOHANG) == 0)
            usleep(20000);
        kill(pid, caso.sinal);
        // A program that does not end fails the case instead of hanging the suite; the bound is
        // far beyond any machine's time to end.
        int estado = 0;
        bool terminou = false;
        for (int i = 0; i < 3000 && !terminou; ++i) {
            terminou = waitpid(pid, &estado, WNOHANG) == pid;
            if (!terminou) usleep(20000);
        }
        if (!terminou) {
            kill(pid, SIGKILL);
            waitpid(pid, &estado, 0);
        }
        close(canal[1]);
        ASSERT_TRUE(terminou) << "the program did not end after the signal";
        ASSERT_TRUE(WIFEXITED(estado)) << "ended by signal " << WTERMSIG(estado);
        EXPECT_EQ(WEXITSTATUS(estado), 128 + caso.sinal);
        const std::string total = std::to_string(caso.argumentos.size() - (caso.argumentos[0] == "-j" ? 3 : 1));
        const std::string mensagem = ler(erro);
        std::size_t feitos = caso.saidas.size();
        for (std::size_t n = 0; n < caso.saidas.size(); ++n)
            if (mensagem == "Interrompido: " + std::to_string(n) + " de " + total + " arquivos processados.\n") feitos = n;
        ASSERT_LT(feitos, caso.saidas.size()) << mensagem;
        ASSERT_FALSE(caso.saidas[feitos].empty()) << mensagem;
        EXPECT_EQ(ler(saida), caso.saidas[feitos]);
        EXPECT_TRUE(std::filesystem::is_empty(temporaria));
    }
}

// The program's own limits of the system: a path longer than the system takes to a file that is
// there is said to be too long, not missing; output that passes a file-size limit is a failed
// write, said, status 2, not a signal.
TEST_F(LinhaDeComando, LimitesDoSistema) {
    const std::filesystem::path inicio = std::filesystem::current_path();
    std::filesystem::path fundo = pasta;
    std::filesystem::current_path(pasta);
    while (fundo.string().size() < 4200) {
        const std::string parte(200, 'p');
        std::filesystem::create_directory(parte);
        std::filesystem::current_path(parte);
        fundo /= parte;
    }
    pdf_com_codigo("longe demais", "longe.pdf");
    std::filesystem::current_path(inicio);
    const std::string longe = (fundo / "longe.pdf").string();
    const Saida s = executar({"--json", longe});
    EXPECT_EQ(s.status, 2);
    const std::string mensagem =
        "O caminho do arquivo, ou um nome nele, é mais longo do que o sistema permite, e por ele o arquivo não pode ser "
        "aberto. Indique um caminho mais curto (um caminho relativo, a partir de uma pasta mais próxima) ou mova o arquivo "
        "para uma pasta de nome mais curto.";
    EXPECT_EQ(s.erro, "extrator-qrcode-pdf-cli: " + longe + ": " + mensagem + "\n");
    EXPECT_NE(s.saida.find("\"mensagem\": \"" + mensagem + "\", \"tipo\": \"extrator::cli::ErroCaminhoLongo\""),
              std::string::npos)
        << s.saida;

    const std::string a = pdf_com_codigo("um pouco de texto");
    // Room for the message on standard error, not for the log on standard output.
    limite_de_tamanho = 200;
    const Saida cheia = executar({a});
    limite_de_tamanho = -1;
    EXPECT_EQ(cheia.status, 2);
    EXPECT_EQ(cheia.saida.size(), 200u);
    EXPECT_EQ(cheia.erro, "extrator-qrcode-pdf-cli: não foi possível escrever na saída padrão: o arquivo chegou ao "
                          "tamanho máximo que o sistema permite a este programa.\n");
}


// Under limits a container or a user sets, the default workers give what --jobs 1 gives: with
// threads capped (a pids limit, prlimit --nproc) the pool starts the threads it can get; under an
// address-space limit (ulimit -v) work done ahead that ran out of memory is done by the search
// in its turn, and once its own step runs out of memory beside that work it searches the rest of
// the document alone. A4 pages: at 620 MB the plain order has some 40 MB to spare on the blank
// page's zoom 3, less than what the pool's stacks took from it before their number followed the
// limit (and a second pool, started beside the first when the stacks had made room scarcer).
TEST_F(LinhaDeComando, SobLimitesDoProcessoOsMotoresDizemOMesmo) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves its shadow memory past any address-space limit, and its leak
    // checker needs a thread of its own: under these limits the program would not start.
    GTEST_SKIP() << "the sanitizers cannot run under an address-space or thread limit";
#endif
    PdfFixture pdf;
    pdf.desenhar_qr_vetorial(pdf.nova_pagina(595, 842), qr_modulos("codigo na primeira pagina"), 60, 60, 4);
    pdf.nova_pagina(595, 842);
    const std::string arquivo = (pasta / "a4.pdf").string();
    pdf.salvar(arquivo);
    // "nobody" reads it and writes the outputs beside it.
    std::filesystem::permissions(pasta, std::filesystem::perms(0777));
    std::filesystem::permissions(arquivo, std::filesystem::perms(0644));
    struct Caso {
        const char* nome;
        int recurso;
        rlim_t valor;
        bool sem_privilegios;  // root is not held to a process limit
    };
    // The thread cap counts every task of the user: a user of this test's own, so that other
    // tests running programs as "nobody" meanwhile do not use up its eight.
    usuario_sem_privilegios = 40000 + uid_t(getpid() % 20000);
    const Caso casos[] = {
        {"threads", RLIMIT_NPROC, 8, true},
        {"espaço de endereços", RLIMIT_AS, rlim_t(620) << 20, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        limites = {{caso.recurso, caso.valor}};
        const Saida sequencial = executar({"--jobs", "1", arquivo}, {}, caso.sem_privilegios);
        ASSERT_EQ(sequencial.status, 0) << sequencial.saida << sequencial.erro;
        for (const std::vector<std::string>& argumentos :
             {std::vector<std::string>{"--jobs", "4", arquivo}, std::vector<std::string>{arquivo}}) {
            SCOPED_TRACE(juntar_argumentos(argumentos));
            const Saida paralelo = executar(argumentos, {}, caso.sem_privilegios);
            EXPECT_EQ(paralelo.status, 0) << paralelo.erro;
            EXPECT_EQ(paralelo.saida, sequencial.saida);
        }
    }
    limites.clear();
}

} // namespace
} // namespace extrator::teste

namespace extrator::teste {
namespace {

// What a payment code says goes with it in the machine outputs: the PIX whose checks confer
// is valid, the same code with its amount changed is not, and says why; text mode is unchanged.
TEST_F(LinhaDeComando, ConteudoDoCodigoNoJsonENoCsv) {
    const std::string bom = "00020126330014br.gov.bcb.pix01111234567890952040000530398654041.005802BR5912EMPRESA "
                            "LTDA6009SAO PAULO6304E36F";
    std::string adulterado = bom;
    adulterado.replace(adulterado.find("54041.00"), 8, "54049.00");
    const std::string a = pdf_com_codigo(bom, pasta / "bom.pdf");
    const std::string b = pdf_com_codigo(adulterado, pasta / "adulterado.pdf");

    const Saida json = executar({"--json", a, b});
    EXPECT_EQ(json.status, 0) << json.erro;
    EXPECT_NE(json.saida.find("\"conteudo\": {\"tipo\": \"pix\", \"valido\": true, \"problemas\": [], \"campos\": {"),
              std::string::npos)
        << json.saida;
    EXPECT_NE(json.saida.find("\"recebedor\": \"EMPRESA LTDA\""), std::string::npos) << json.saida;
    EXPECT_NE(json.saida.find("\"valor\": \"1.00\""), std::string::npos) << json.saida;
    EXPECT_NE(json.saida.find("\"conteudo\": {\"tipo\": \"pix\", \"valido\": false, \"problemas\": [\""),
              std::string::npos)
        << json.saida;

    const Saida csv = executar({"--csv", a, b});
    EXPECT_EQ(csv.status, 0) << csv.erro;
    EXPECT_NE(csv.saida.find(";" + bom + ";;pix;true;PIX · EMPRESA LTDA · SAO PAULO · R$ 1,00"), std::string::npos)
        << csv.saida;
    // The warning holds a ";", so the field is quoted.
    EXPECT_NE(csv.saida.find(";" + adulterado + ";;pix;false;\"Atenção: o código PIX não confere (CRC);"),
              std::string::npos)
        << csv.saida;

    const Saida texto = executar({a});
    EXPECT_EQ(texto.saida.find("conteudo"), std::string::npos);
    EXPECT_EQ(texto.saida.find("verificado"), std::string::npos);
}

} // namespace
} // namespace extrator::teste

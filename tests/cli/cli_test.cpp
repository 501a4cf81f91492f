// The command-line front end as a script runs it: the built program on fixture files, its
// standard output, standard error and exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/pdf_fixture.hpp"

extern char** environ;

namespace extrator::teste {
namespace {

const std::string HIFENS(60, '-');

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

struct Saida {
    int status = -1;
    std::string saida;  // standard output
    std::string erro;   // standard error
};

class LinhaDeComando : public ::testing::Test {
protected:
    std::filesystem::path pasta;

    void SetUp() override {
        std::random_device aleatorio;
        pasta = std::filesystem::temp_directory_path() / ("extrator-cli-" + std::to_string(aleatorio()));
        std::filesystem::create_directories(pasta);
    }
    void TearDown() override {
        std::error_code erro;
        std::filesystem::remove_all(pasta, erro);
    }

    Saida executar(std::vector<std::string> argumentos) {
        argumentos.insert(argumentos.begin(), EXTRATOR_CLI);
        std::vector<char*> argv;
        for (std::string& a : argumentos) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string saida = (pasta / "saida").string();
        const std::string erro = (pasta / "erro").string();
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&acoes, 2, erro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid;
        Saida s;
        if (posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ) == 0) {
            int estado = 0;
            waitpid(pid, &estado, 0);
            s.status = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
        }
        posix_spawn_file_actions_destroy(&acoes);
        s.saida = ler(saida);
        s.erro = ler(erro);
        return s;
    }

    std::string pdf_com_codigo(const std::string& texto) {
        PdfFixture pdf;
        pdf.desenhar_qr_vetorial(pdf.nova_pagina(), qr_modulos(texto), 20, 20, 3);
        const std::string caminho = (pasta / "código.pdf").string();
        pdf.salvar(caminho);
        return caminho;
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

TEST_F(LinhaDeComando, JsonDeUmaFalhaEhUmObjetoErro) {
    const Saida s = executar({"--json", (pasta / "sumiu.pdf").string()});
    EXPECT_EQ(s.status, 2);
    const std::string inicio =
        "{\"erro\": {\"mensagem\": \"O arquivo PDF não foi encontrado.\", \"tipo\": "
        "\"extrator::ErroArquivoNaoEncontrado\", \"diagnostico\": \"Tipo: extrator::ErroArquivoNaoEncontrado\\n"
        "Mensagem: O arquivo PDF não foi encontrado.\\nPilha de chamadas no lançamento:\\n0# ";
    EXPECT_EQ(s.saida.substr(0, inicio.size()), inicio) << s.saida;
    EXPECT_TRUE(s.saida.ends_with("\\n\"}}\n")) << s.saida;
    // One line: every line break inside is escaped.
    EXPECT_EQ(s.saida.find('\n'), s.saida.size() - 1);
    // The log lines, report included, go to standard error.
    EXPECT_NE(s.erro.find("ERRO DURANTE O PROCESSAMENTO:\nO arquivo PDF não foi encontrado.\nTipo: "),
              std::string::npos)
        << s.erro;
}

TEST_F(LinhaDeComando, ArquivoComCodigo) {
    const std::string pdf = pdf_com_codigo("olá \"mundo\"");
    const Saida texto = executar({pdf});
    EXPECT_EQ(texto.status, 0);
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
    EXPECT_EQ(json.saida,
              "[\n {\"pagina\": 1, \"origem\": \"renderização da página\", \"texto\": \"olá \\\"mundo\\\"\"}\n]\n");
    EXPECT_NE(json.erro.find("Conteúdo:\nolá \"mundo\"\n"), std::string::npos);
}

} // namespace
} // namespace extrator::teste

#include "cli/formatos.hpp"

#include <set>

#include "cli/csv.hpp"
#include "cli/saida.hpp"

namespace extrator::cli {

namespace {

class Json : public Formato {
public:
    explicit Json(bool terminal) : terminal_(terminal) {}
    std::string inicio() override { return "["; }
    std::string arquivo(const RelatorioDeArquivo& relatorio) override {
        const std::string objeto = (escritos_++ ? ",\n " : "\n ") + arquivo_em_json(relatorio);
        return terminal_ ? json_para_terminal(objeto) : objeto;
    }
    std::string fim() override { return escritos_ ? "\n]\n" : "]\n"; }

private:
    bool terminal_;
    std::size_t escritos_ = 0;
};

class Csv : public Formato {
public:
    explicit Csv(bool terminal) : terminal_(terminal) {}
    std::string inicio() override { return inicio_csv(); }
    std::string arquivo(const RelatorioDeArquivo& relatorio) override { return linhas_csv(relatorio, terminal_); }

private:
    bool terminal_;
};

class Codigos : public Formato {
public:
    explicit Codigos(bool terminal) : terminal_(terminal) {}
    std::string arquivo(const RelatorioDeArquivo& relatorio) override {
        std::string linhas;
        for (const QRCodeResult& codigo : relatorio.resultados) {
            if (!vistos_.insert(codigo.texto).second) continue;
            const std::string linha = codigo_em_uma_linha(codigo.texto);
            linhas += (terminal_ ? escapar_controles(linha) : linha) + "\n";
        }
        return linhas;
    }

private:
    bool terminal_;
    std::set<std::string> vistos_;  // every text written, from every file
};

} // namespace

std::unique_ptr<Formato> novo_formato(Modo modo, bool terminal) {
    switch (modo) {
    case Modo::json: return std::make_unique<Json>(terminal);
    case Modo::csv: return std::make_unique<Csv>(terminal);
    case Modo::codigos: return std::make_unique<Codigos>(terminal);
    case Modo::texto: break;
    }
    return nullptr;
}

std::string codigo_em_uma_linha(const std::string& texto) {
    std::string linha;
    linha.reserve(texto.size());
    for (const char c : texto) {
        if (c == '\n')
            linha += "\\n";
        else if (c == '\r')
            linha += "\\r";
        else
            linha += c;
    }
    return linha;
}

} // namespace extrator::cli

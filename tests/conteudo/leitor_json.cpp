#include "conteudo/leitor_json.hpp"

#include "plataforma/utf8.hpp"

namespace extrator::teste {

const ValorJson& ValorJson::operator[](std::string_view chave) const {
    for (const auto& [k, v] : objeto())
        if (k == chave) return v;
    throw std::runtime_error("sem o membro " + std::string(chave));
}

namespace {

class Leitor {
public:
    explicit Leitor(std::string_view t) : t_(t) {}

    ValorJson tudo() {
        ValorJson v = valor();
        espacos();
        if (i_ != t_.size()) falha("texto depois do valor");
        return v;
    }

private:
    [[noreturn]] void falha(const std::string& o_que) {
        throw std::runtime_error("JSON inválido no caractere " + std::to_string(i_) + ": " + o_que);
    }
    void espacos() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
    }
    bool aceitar(std::string_view s) {
        if (t_.substr(i_, s.size()) != s) return false;
        i_ += s.size();
        return true;
    }
    void esperar(char c) {
        espacos();
        if (i_ >= t_.size() || t_[i_] != c) falha(std::string("esperava ") + c);
        ++i_;
    }
    unsigned hex4() {
        if (t_.size() - i_ < 4) falha("\\u curto");
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = t_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else falha("\\u com um caractere que não é hexadecimal");
        }
        return v;
    }
    std::string texto() {
        esperar('"');
        std::string out;
        while (true) {
            if (i_ >= t_.size()) falha("texto sem fim");
            const unsigned char c = static_cast<unsigned char>(t_[i_]);
            if (c == '"') { ++i_; return out; }
            if (c < 0x20) falha("caractere de controle cru num texto");
            if (c != '\\') {
                const std::size_t antes = i_;
                if (!plataforma::ler_codigo_utf8(t_, i_)) falha("UTF-8 inválido");
                out += t_.substr(antes, i_ - antes);
                continue;
            }
            ++i_;
            if (i_ >= t_.size()) falha("escape sem fim");
            const char e = t_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t cp = hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (!aceitar("\\u")) falha("metade de um par substituto");
                    const unsigned baixo = hex4();
                    if (baixo < 0xDC00 || baixo > 0xDFFF) falha("par substituto errado");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (baixo - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    falha("metade de um par substituto");
                }
                plataforma::anexar_utf8(out, cp);
                break;
            }
            default: falha("escape desconhecido");
            }
        }
    }
    ValorJson numero() {
        const std::size_t ini = i_;
        if (i_ < t_.size() && t_[i_] == '-') ++i_;
        while (i_ < t_.size() && std::string_view("0123456789.eE+-").find(t_[i_]) != std::string_view::npos) ++i_;
        if (ini == i_) falha("valor desconhecido");
        return {std::stod(std::string(t_.substr(ini, i_ - ini)))};
    }
    ValorJson valor() {
        espacos();
        if (i_ >= t_.size()) falha("fim antes de um valor");
        const char c = t_[i_];
        if (c == '"') return {texto()};
        if (aceitar("null")) return {nullptr};
        if (aceitar("true")) return {true};
        if (aceitar("false")) return {false};
        if (c == '[') {
            ++i_;
            auto lista = std::make_shared<ListaJson>();
            espacos();
            if (!aceitar("]")) {
                do lista->push_back(valor());
                while ((espacos(), aceitar(",")));
                esperar(']');
            }
            return {lista};
        }
        if (c == '{') {
            ++i_;
            auto objeto = std::make_shared<ObjetoJson>();
            espacos();
            if (!aceitar("}")) {
                do {
                    std::string chave = texto();
                    esperar(':');
                    objeto->emplace_back(std::move(chave), valor());
                } while ((espacos(), aceitar(",")));
                esperar('}');
            }
            return {objeto};
        }
        return numero();
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

} // namespace

ValorJson ler_json(std::string_view texto) { return Leitor(texto).tudo(); }

} // namespace extrator::teste

#include "conteudo/endereco.hpp"

namespace extrator::conteudo {

namespace {

char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool iguais_sem_caixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (minuscula(a[i]) != minuscula(b[i])) return false;
    return true;
}

int valor_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = minuscula(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string decodificado(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && valor_hex(s[i + 1]) >= 0 && valor_hex(s[i + 2]) >= 0) {
            out += static_cast<char>(valor_hex(s[i + 1]) * 16 + valor_hex(s[i + 2]));
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// The host of an authority "usuario:senha@host:porta": after the last '@', before the port.
std::string host_da_autoridade(std::string_view autoridade) {
    const auto arroba = autoridade.rfind('@');
    if (arroba != std::string_view::npos) autoridade = autoridade.substr(arroba + 1);
    if (!autoridade.empty() && autoridade[0] == '[') {
        const auto fecha = autoridade.find(']');
        autoridade = autoridade.substr(0, fecha == std::string_view::npos ? autoridade.size() : fecha + 1);
    } else {
        autoridade = autoridade.substr(0, autoridade.find(':'));
    }
    std::string host;
    for (char c : autoridade) host += minuscula(c);
    while (!host.empty() && host.back() == '.') host.pop_back();
    return host;
}

std::string_view autoridade_de(std::string_view resto) {
    return resto.substr(0, resto.find_first_of("/?#\\"));
}

} // namespace

std::optional<Endereco> ler_endereco(std::string_view texto) {
    const auto separador = texto.find("://");
    if (separador == std::string_view::npos || separador == 0 || !letra(texto[0])) return std::nullopt;
    for (char c : texto.substr(0, separador))
        if (!letra(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    const std::string_view resto = texto.substr(separador + 3);
    Endereco e;
    for (char c : texto.substr(0, separador)) e.esquema += minuscula(c);
    e.host = host_da_autoridade(autoridade_de(resto));
    if (e.host.empty() || e.host.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    const auto interrogacao = resto.find('?');
    if (interrogacao != std::string_view::npos) {
        const std::string_view depois = resto.substr(interrogacao + 1);
        e.consulta = std::string(depois.substr(0, depois.find('#')));
    }
    return e;
}

std::optional<std::string> host_sem_esquema(std::string_view texto) {
    if (texto.find("://") != std::string_view::npos) {
        const auto e = ler_endereco(texto);
        if (!e) return std::nullopt;
        return e->host;
    }
    std::string host = host_da_autoridade(autoridade_de(texto));
    if (host.empty() || host.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    return host;
}

std::vector<Parametro> parametros(std::string_view consulta) {
    std::vector<Parametro> lista;
    while (!consulta.empty()) {
        const auto e = consulta.find('&');
        const std::string_view par = consulta.substr(0, e);
        const auto igual = par.find('=');
        if (!par.empty())
            lista.push_back({decodificado(par.substr(0, igual)),
                             igual == std::string_view::npos ? "" : decodificado(par.substr(igual + 1))});
        if (e == std::string_view::npos) break;
        consulta.remove_prefix(e + 1);
    }
    return lista;
}

const Parametro* parametro(const std::vector<Parametro>& lista, std::string_view nome) {
    for (const auto& p : lista)
        if (iguais_sem_caixa(p.nome, nome)) return &p;
    return nullptr;
}

} // namespace extrator::conteudo

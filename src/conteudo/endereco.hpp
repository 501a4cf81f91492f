#pragma once
// Web addresses as the codes carry them: the host a person would be taken to, and the query's
// parameters.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace extrator::conteudo {

struct Endereco {
    std::string esquema;   // lower case: "https"
    std::string host;      // lower case, without user, password or port
    std::string consulta;  // after '?', before '#', as written
};

// "esquema://autoridade/…" with a host; nullopt for anything else. The host is what follows the
// last '@' of the authority, so "https://banco.gov.br@outro.com/" names outro.com.
std::optional<Endereco> ler_endereco(std::string_view texto);

// The host of an address written without its scheme ("pix.banco.com/qr/v2/…"), as the
// dynamic BR Code carries it; nullopt when there is none.
std::optional<std::string> host_sem_esquema(std::string_view texto);

struct Parametro {
    std::string nome;   // as written
    std::string valor;  // with %XX and '+' decoded
};

// "a=1&b=2" → {{"a", "1"}, {"b", "2"}}.
std::vector<Parametro> parametros(std::string_view consulta);

// The value of the first parameter named `nome` (ASCII case ignored), or null.
const Parametro* parametro(const std::vector<Parametro>& lista, std::string_view nome);

} // namespace extrator::conteudo

#pragma once
// A strict reader of JSON text for the tests: the corpus's truth.json, and the library's own
// output read back, which must be JSON whatever a code holds.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace extrator::teste {

struct ValorJson;
using ListaJson = std::vector<ValorJson>;
using ObjetoJson = std::vector<std::pair<std::string, ValorJson>>;  // in the text's order

struct ValorJson {
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<ListaJson>,
                 std::shared_ptr<ObjetoJson>>
        v;
    bool nulo() const { return std::holds_alternative<std::nullptr_t>(v); }
    bool booleano() const { return std::get<bool>(v); }
    const std::string& texto() const { return std::get<std::string>(v); }
    const ListaJson& lista() const { return *std::get<std::shared_ptr<ListaJson>>(v); }
    const ObjetoJson& objeto() const { return *std::get<std::shared_ptr<ObjetoJson>>(v); }
    // The member's value; throws when there is none.
    const ValorJson& operator[](std::string_view chave) const;
};

// Throws std::runtime_error at the first thing that is not JSON, trailing text included.
ValorJson ler_json(std::string_view texto);

} // namespace extrator::teste

#pragma once
// What a decoded text says: its kind, its fields and the verdict of every check the kind's
// standard allows offline (CRC, check digits, IBAN). Pure C++: no window, no MuPDF, no OpenCV.
//
//   const conteudo::Conteudo c = conteudo::analisar(resultado.texto);
//   c.tipo;                         // Tipo::pix
//   c.valido();                     // true, false, or nullopt when the kind has no checks
//   c.campo("recebedor")->exibicao; // "EMPRESA LTDA"
//   c.problemas();                  // {"o CRC não confere: …"}
//
// The texts made from it for people and programs (the one-line summary, the warning, the
// details pane, JSON and CSV) are in apresentacao.hpp; the receiver against the page's text in
// recebedor.hpp.
//
// Nothing here throws on what a code holds: a malformed, cut or forged text gives a Conteudo
// whose checks say so.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace extrator::conteudo {

enum class Tipo {
    pix,     // BR Code (EMV merchant-presented), static or dynamic
    nfe,     // NF-e, model 55
    nfce,    // NFC-e, model 65
    cte,     // CT-e, model 57, and CT-e OS, model 67 (the field "modelo" tells them apart)
    mdfe,    // MDF-e, model 58
    bpe,     // BP-e, model 63
    qrbill,  // Swiss QR-bill, SPC 0200
    url,     // any other address with a host
    texto,   // anything else
};

// The kind's name in JSON and CSV: "pix", "nfe", "nfce", "cte", "mdfe", "bpe", "qrbill", "url",
// "texto".
std::string_view nome_do_tipo(Tipo tipo);

// One field of the code. `chave` is stable and meant for programs; `valor` is the field in a
// plain form for programs (digits without punctuation, amounts as "10.00"); `exibicao` is the
// same field written for a person ("01.144.012/0001-52", "R$ 10,00").
struct Campo {
    std::string chave;     // Portuguese snake_case: "recebedor", "valor", "cnpj", "iban"
    std::string rotulo;    // Portuguese label for the details pane: "Recebedor"
    std::string valor;
    std::string exibicao;
};

// One check and its verdict. `nome` is the short name the warning quotes ("CRC", "chave",
// "dígito verificador", "IBAN", "referência", "estrutura"); a failure says in `problema`
// what is wrong, in a sentence for a person ("o CRC não confere: o código traz 1D3E, o
// calculado é 1D3D"). A check may appear more than once (one per problem found).
struct Verificacao {
    std::string nome;
    bool confere = false;
    std::string problema;  // empty when it confers
};

struct Conteudo {
    Tipo tipo = Tipo::texto;
    std::vector<Campo> campos;              // in the order the details pane shows them
    std::vector<Verificacao> verificacoes;  // in the order they were made

    // nullopt when the kind has nothing to check (url, texto); otherwise whether every check
    // conferred.
    std::optional<bool> valido() const;
    // The `problema` of each failed check, in order.
    std::vector<std::string> problemas() const;
    // The field with that `chave`, or null.
    const Campo* campo(std::string_view chave) const;
};

// Reads a decoded text (UTF-8, as the scan hands it over). Runs in microseconds; call it once
// per result.
Conteudo analisar(std::string_view texto);

} // namespace extrator::conteudo

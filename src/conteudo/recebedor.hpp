#pragma once
// The PIX receiver's name against the text of the page the code is printed on: a code laid
// over a boleto by someone else pays someone the boleto does not name. A hint for the person,
// never a verdict on the code: a page may well name its issuer otherwise.
#include <string>
#include <string_view>

#include "conteudo/conteudo.hpp"

namespace extrator::conteudo {

enum class PresencaDoRecebedor {
    sem_como_dizer,  // no PIX, no usable name, or a page whose text does not read as a bill's
                     // (a scanned picture, a font whose letters MuPDF cannot tell)
    aparece,         // a word of the name is on the page
    nao_aparece,     // the page reads as a bill's, and no word of the name is in it
};

// The hint's words, as the summary shows them.
inline constexpr std::string_view PISTA_RECEBEDOR_AUSENTE = "o recebedor do PIX não aparece no texto do documento";

// Whether the receiver's name (field "recebedor") appears in `texto_da_pagina` (UTF-8, as
// pdf::texto_da_pagina gives it). Both are evened out as texto_comparavel does. The name's
// words of one or two letters, and those that say nothing of whose name it is (LTDA,
// COMERCIO, PAGAMENTOS, BANCO, and the words every boleto prints), do not count. A word of
// four letters or more counts when the page's letters contain it, spaces ignored ("MERCADO"
// in "MERCADOPAGO"); a word of three only as a whole word. The name is at most 25 characters,
// so a name of that length may end in a cut word: its last word counts when a page word
// begins with it. When no word counts, the answer is nao_aparece only if the page reads as a
// bill's, showing one of the words every bill or invoice prints (CNPJ, CPF, PIX, VALOR,
// VENCIMENTO, PAGADOR, BENEFICIARIO…); otherwise nothing can be told.
PresencaDoRecebedor recebedor_no_texto(const Conteudo& conteudo, std::string_view texto_da_pagina);

// The same test on a bare name.
PresencaDoRecebedor nome_no_texto(std::string_view nome, std::string_view texto);

// Capital ASCII letters and digits, one space between words: accents taken off (Á → A,
// Ç → C, ß → SS, Ł → L, combining marks dropped), every other character a word break.
// "São João-d'El Rei" → "SAO JOAO D EL REI".
std::string texto_comparavel(std::string_view texto);

} // namespace extrator::conteudo

// The wildcard matching that the Windows build uses to expand its file arguments; the matching
// itself is plain code, so it is checked here on every system.
#include <gtest/gtest.h>

#include "plataforma/curingas.hpp"

namespace extrator::teste {
namespace {

TEST(Curingas, CasaComONomeInteiro) {
    struct Caso {
        const wchar_t* padrao;
        const wchar_t* nome;
        bool casa;
    };
    const Caso casos[] = {
        {L"*.PDF", L"NOTA.PDF", true},
        {L"*.PDF", L"NOTA.PDFX", false},  // the whole name: no match on a short name's prefix
        {L"*.PDF", L".PDF", true},        // * takes none too
        {L"*", L"", true},
        {L"?", L"", false},
        {L"BOLETO-??.PDF", L"BOLETO-01.PDF", true},
        {L"BOLETO-??.PDF", L"BOLETO-1.PDF", false},
        {L"*A*B*C", L"XAXXBXXXC", true},
        {L"*A*B*C", L"XAXXCXXXB", false},
        {L"**.PDF", L"A.B.PDF", true},
        {L"NOTA*", L"NOTA", true},
        {L"NOTA", L"NOTAS", false},
        {L"CONCEIÇÃO*.PDF", L"CONCEIÇÃO 2024.PDF", true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(caso.padrao)) + " / " + testing::PrintToString(std::wstring(caso.nome)));
        EXPECT_EQ(plataforma::casa_com_curinga(caso.padrao, caso.nome), caso.casa);
    }
}

} // namespace
} // namespace extrator::teste

// A few real documents from other projects, end to end on the pool: the texts must be those
// their publishers state. The whole set, sequential runs included, is the benchmark's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "scan/apoio_varredura.hpp"

using namespace extrator;

namespace {

const std::filesystem::path CORPUS = EXTRATOR_CORPUS_DIR;

std::string normalizar(std::string t) {
    t = std::regex_replace(t, std::regex("\r\n"), "\n");
    const auto ini = t.find_first_not_of(" \t\r\n");
    const auto fim = t.find_last_not_of(" \t\r\n");
    return ini == std::string::npos ? "" : t.substr(ini, fim - ini + 1);
}

} // namespace

class Corpus : public ::testing::TestWithParam<std::pair<const char*, std::vector<const char*>>> {};

TEST_P(Corpus, TextosDoDocumentoReal) {
    const auto& [nome, esperados] = GetParam();
    const auto arquivo = CORPUS / (std::string(nome) + ".pdf");
    if (!std::filesystem::exists(arquivo))
        GTEST_SKIP() << "Corpus ausente: " << arquivo;
    const auto e = teste::varrer(arquivo.string(), 0);
    ASSERT_FALSE(e.falhou) << e.erro;
    std::set<std::string> achados, queridos;
    for (const auto& r : e.resultados)
        achados.insert(normalizar(r.texto));
    for (const auto* t : esperados)
        queridos.insert(normalizar(t));
    EXPECT_EQ(achados, queridos);
    EXPECT_EQ(e.linhas.back(), "PDF fechado.");
}

// Texts as an independent reader gives them (Swiss QR-bills drawn as vectors, a Brazilian
// NFS-e whose code is a CCITT image), from the corpus's truth.json.
INSTANTIATE_TEST_SUITE_P(
    Reais, Corpus,
    ::testing::Values(
        std::pair<const char*, std::vector<const char*>>{
            "ch_schoero_french",
            {"SPC\n0200\n1\nCH4431999123000889012\nK\nRobert Schneider AG\nRue du Lac 1268\n2501 Biel\n\n\nCH\n\n\n\n\n\n\n\n1199.95\nCHF\nK\nPia-Maria Rutschmann-Schnyder\nGrosse Marktgasse 28\n9400 Rorschach\n\n\nCH\nQRR\n210000000003139471430009017\n\nEPD"}},
        std::pair<const char*, std::vector<const char*>>{
            "ch_schoero_qrbill",
            {"SPC\n0200\n1\nCH4431999123000889012\nS\nSwissQRBill\nMusterstrasse\n7\n1234\nMusterstadt\nCH\n\n\n\n\n\n\n\n1994.75\nCHF\nS\nPeter Muster\nMusterstrasse\n1\n1234\nMusterstadt\nCH\nQRR\n210000000003139471430009017\n\nEPD"}},
        std::pair<const char*, std::vector<const char*>>{
            "br_bfr_danfse_prod",
            {"https://www.nfse.gov.br/ConsultaPublica/?tpc=1&chave=42046082240248250000160000000000099999999999999999"}}),
    [](const auto& info) { return std::string(info.param.first); });

// A real bill whose code is a raster image drawn on the page: the pool once logged other
// variant hits for it than the plain order did.
TEST(CorpusParalelo, MesmasLinhasQueASequencial) {
    const auto arquivo = CORPUS / "ch_sprain_tcpdf_example.pdf";
    if (!std::filesystem::exists(arquivo))
        GTEST_SKIP() << "Corpus ausente: " << arquivo;
    const auto sequencial = teste::varrer(arquivo.string(), 1);
    const auto paralela = teste::varrer(arquivo.string(), 0);
    ASSERT_FALSE(sequencial.falhou) << sequencial.erro;
    EXPECT_EQ(paralela.linhas, sequencial.linhas);
    EXPECT_EQ(paralela.resultados, sequencial.resultados);
}

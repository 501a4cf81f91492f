#include "plataforma/curingas.hpp"

namespace extrator::plataforma {

bool casa_com_curinga(std::wstring_view padrao, std::wstring_view nome) {
    // Greedy with one point to come back to: the last * seen takes one more character
    // whenever what follows it fails, which is linear enough for file names.
    std::size_t p = 0, n = 0;
    std::size_t estrela = std::wstring_view::npos, desde = 0;
    while (n < nome.size()) {
        if (p < padrao.size() && (padrao[p] == L'?' || (padrao[p] != L'*' && padrao[p] == nome[n]))) {
            ++p;
            ++n;
        } else if (p < padrao.size() && padrao[p] == L'*') {
            estrela = p++;
            desde = n;
        } else if (estrela != std::wstring_view::npos) {
            p = estrela + 1;
            n = ++desde;
        } else {
            return false;
        }
    }
    while (p < padrao.size() && padrao[p] == L'*') ++p;
    return p == padrao.size();
}

} // namespace extrator::plataforma

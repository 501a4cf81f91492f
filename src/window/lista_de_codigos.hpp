#pragma once
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "busca/varredura_documento.hpp"
#include "window/descricoes.hpp"

namespace extrator::janela {

inline constexpr const char* STATUS_CODIGO_COPIADO = "Status: Código copiado para a área de transferência.";

// The codes of a run, each on a row of its own (page, origin, text on one line, what the text
// says), with the
// buttons that hand them over: "Copiar" the selected row's text, "Copiar todos" every text,
// one per line. A double-click, Enter or Ctrl+C on a row copies it too. What is copied is the
// decoded text byte for byte; only the cell shortens it or shows its line breaks as symbols.
// Before a run, and after one that found nothing, a line in the list's place says so.
class ListaDeCodigos : public wxPanel {
public:
    // `status` receives the status text of each copy.
    ListaDeCodigos(wxWindow* pai, std::function<void(const std::string&)> status);

    // A run begins: no rows, the line says the search is going.
    void iniciar();
    // The codes of a run that ended (or of the pages finished before it was cancelled, when
    // `parciais`), with what each says (`descricoes`, one a result, or none). No codes: the
    // line in the list's place says so. A code whose checks fail has its warning in the line
    // below the rows too; the selected row's fields in full are the list's tooltip.
    void mostrar(const std::vector<QRCodeResult>& resultados, bool parciais = false,
                 const std::vector<DescricaoDeCodigo>& descricoes = {});
    // A run that failed: no rows, the line says so.
    void falhou();

    // The texts as "Copiar" and "Copiar todos" put them on the clipboard; false when the
    // clipboard could not be opened.
    bool copiar_selecionado();
    bool copiar_linha(int linha);
    bool copiar_todos();
    // The least height of the list, and of the line in its place.
    void definir_altura_minima(int altura);

    const std::vector<QRCodeResult>& resultados() const { return resultados_; }

    wxDataViewListCtrl* lista = nullptr;
    wxStaticText* lbl_aviso = nullptr;
    wxButton* btn_copiar = nullptr;
    wxButton* btn_copiar_todos = nullptr;

private:
    void mostrar_aviso(const std::string& texto);
    void atualizar_botoes();
    bool copiar(const std::string& texto, const std::string& status);

    std::function<void(const std::string&)> status_;
    void mostrar_detalhes();

    std::vector<QRCodeResult> resultados_;
    std::vector<DescricaoDeCodigo> descricoes_;
    std::string utf8_do_aviso_;
    int altura_minima_ = -1;
};

// The text of a cell: line breaks shown as "↵" and control characters as their pictures, so a
// code stays on one line.
std::string texto_da_celula(const std::string& texto);

// The texts of "Copiar todos": each text, then the platform's line break.
std::string textos_juntos(const std::vector<QRCodeResult>& resultados);

// Puts the text on the system clipboard exactly as it is. GUI thread only.
bool copiar_para_area_de_transferencia(const std::string& texto);

} // namespace extrator::janela

/*
 * Answers drags over the window and passes the first dropped file to the window's own opening
 * method, with a notice when several came.
 */
#include "window/alvo_de_arquivos.hpp"

#include "window/QRCodePDFFrame.hpp"
#include "window/nome_de_arquivo.hpp"

namespace extrator::janela {

wxDragResult AlvoDeArquivos::OnDragOver(wxCoord, wxCoord, wxDragResult sugerido) {
    if (janela_.ocupada()) {
        janela_.recusar_durante_execucao();
        return wxDragNone;
    }
    // A suggested move is answered as a copy, so the source has no cause to delete its file.
    return sugerido == wxDragNone ? wxDragNone : wxDragCopy;
}

bool AlvoDeArquivos::OnDropFiles(wxCoord, wxCoord, const wxArrayString& arquivos) {
    if (arquivos.empty()) return false;
    std::vector<std::string> avisos;
    if (arquivos.size() > 1) avisos.emplace_back(AVISO_SO_UM_ARQUIVO);
    if (!janela_.abrir_arquivo(caminho_do_nome(arquivos[0]), avisos)) return false;
    if (arquivos.size() > 1) janela_.lbl_status->SetLabel(wxString::FromUTF8(STATUS_SO_UM_ARQUIVO));
    return true;
}

} // namespace extrator::janela

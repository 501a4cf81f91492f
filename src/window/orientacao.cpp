#include "window/orientacao.hpp"

#include <filesystem>
#include <string_view>

#include "busca/erros.hpp"

namespace extrator::janela {

namespace {

bool comeca_com(std::string_view texto, std::string_view inicio) {
    return texto.substr(0, inicio.size()) == inicio;
}

std::string nome_e_pasta(const std::string& caminho_pdf) {
    const std::filesystem::path caminho(std::u8string(caminho_pdf.begin(), caminho_pdf.end()));
    const std::u8string nome = caminho.filename().u8string();
    const std::u8string pasta = caminho.parent_path().u8string();
    return "\"" + std::string(nome.begin(), nome.end()) + "\" não está mais em " + std::string(pasta.begin(), pasta.end());
}

} // namespace

std::optional<std::string> orientacao_para(const std::string& mensagem, const std::string& caminho_pdf) {
    if (mensagem == MSG_ARQUIVO_NAO_ENCONTRADO)
        return "O arquivo " + nome_e_pasta(caminho_pdf) +
               ": ele pode ter sido movido, renomeado ou apagado. Selecione-o de novo.";
    if (mensagem == MSG_SENHA)
        return "Abra o PDF no seu leitor de PDF com a senha, salve uma cópia sem senha (por exemplo, em Imprimir → "
               "Salvar como PDF) e selecione a cópia.";
    if (mensagem == MSG_NAO_E_PDF)
        return "Se o arquivo veio por e-mail ou de um site, baixe-o de novo: o que foi salvo pode ser uma página da "
               "web ou outro tipo de documento com o nome terminado em .pdf.";
    if (mensagem == MSG_PDF_DANIFICADO || comeca_com(mensagem, "A página "))
        return "Baixe o arquivo de novo ou peça uma nova cópia a quem o enviou; se ele abre no seu leitor de PDF, "
               "salve uma cópia por ele (Imprimir → Salvar como PDF) e selecione a cópia.";
    if (mensagem == MSG_SEM_MEMORIA || comeca_com(mensagem, "Memória insuficiente") ||
        comeca_com(mensagem, "A imagem tem "))
        return "Feche outros programas e tente de novo; se não bastar, reinicie o computador antes de tentar.";
    if (mensagem == MSG_ARQUIVO_ILEGIVEL || mensagem == MSG_NAO_E_ARQUIVO_COMUM)
        return "Copie o PDF para a sua pasta Documentos e selecione a cópia.";
    return std::nullopt;
}

} // namespace extrator::janela

#include "pdf/texto_da_pagina.hpp"

namespace extrator::pdf {

namespace {

using TextoEstruturado = Dono<fz_stext_page, fz_drop_stext_page>;

std::string texto_de(fz_context* ctx, fz_display_list* lista) {
    const TextoEstruturado texto(ctx, chamar(ctx, [=] {
                                     fz_stext_options opcoes{};
                                     opcoes.flags = FZ_STEXT_MEDIABOX_CLIP;
                                     return fz_new_stext_page_from_display_list(ctx, lista, &opcoes);
                                 }));
    fz_stext_page* t = texto.get();
    const Buffer bytes(ctx, chamar(ctx, [=] { return fz_new_buffer_from_stext_page(ctx, t); }));
    unsigned char* dados = nullptr;
    const std::size_t tamanho = fz_buffer_storage(ctx, bytes.get(), &dados);
    return std::string(reinterpret_cast<const char*>(dados), tamanho);
}

}  // namespace

std::string texto_da_pagina(const Pagina& pagina) {
    const ListaExibicao lista = pagina.lista_de_exibicao();
    return texto_de(pagina.ctx(), lista.get());
}

std::string texto_da_lista(const ListaExibicao& lista, Contexto& contexto_da_thread) {
    return texto_de(contexto_da_thread.get(), lista.get());
}

std::vector<std::string> textos_das_paginas(const std::string& caminho_utf8, const std::vector<int>& paginas) {
    Contexto contexto;
    const Documento documento = Documento::abrir(contexto, caminho_utf8);
    std::vector<std::string> textos;
    textos.reserve(paginas.size());
    for (const int pagina : paginas) textos.push_back(texto_da_pagina(documento.carregar_pagina(pagina - 1)));
    return textos;
}

}  // namespace extrator::pdf

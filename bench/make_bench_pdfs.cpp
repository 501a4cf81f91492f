// Writes the benchmark's documents by copying pages out of the real-PDF corpus, so that
// anyone with the corpus gets the same files without their being kept in the repository.
// Usage: make_bench_pdfs CORPUS_DIR OUT_DIR
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace {

// One page of a corpus file: its name without ".pdf" and its 1-based page number.
struct Origem {
    const char* arquivo;
    int pagina;
};

// One document to write: its name without ".pdf" and its pages in output order. The same page may
// be listed more than once.
struct Saida {
    const char* nome;
    std::vector<Origem> paginas;
};

// Code-bearing pages come from the Swiss and Brazilian files, code-less ones from neg_*.
const std::vector<Saida>& saidas() {
    static const std::vector<Saida> lista = {
        {"um_codigo", {{"ch_sprain_fpdf_fullset", 1}}},
        {"sem_codigo", {{"neg_br_lb_c6_boleto", 1}}},
        {"misto_10",
         {{"ch_sprain_fpdf_fullset", 1},
          {"neg_br_lb_c6_boleto", 1},
          {"br_bfr_damdfe", 1},
          {"neg_kde_bcbp_aztec", 1},
          {"ch_schoero_qrbill", 1},
          {"neg_kde_pdf417_aztec", 1},
          {"br_bfr_dacte", 1},
          {"neg_kde_pdf417_aztec", 2},
          {"ch_sprain_tcpdf_fullset", 1},
          {"br_bfr_danfse_prod", 1}}},
        {"sem_codigo_10",
         {{"neg_br_lb_c6_boleto", 1},
          {"neg_kde_bcbp_aztec", 1},
          {"neg_kde_pdf417_aztec", 1},
          {"neg_kde_pdf417_aztec", 2},
          {"neg_br_lb_c6_boleto", 1},
          {"neg_br_lb_c6_boleto", 1},
          {"neg_kde_bcbp_aztec", 1},
          {"neg_kde_pdf417_aztec", 1},
          {"neg_kde_pdf417_aztec", 2},
          {"neg_br_lb_c6_boleto", 1}}},
    };
    return lista;
}

// The pages whose image XObjects are gathered onto the one page of varias_imagens: CCITT,
// Flate and DCT images of several sizes, one of them a QR code.
const std::vector<Origem>& paginas_com_imagens() {
    static const std::vector<Origem> lista = {
        {"br_bfr_danfse_prod", 1},
        {"ch_sprain_fpdf_altsch_print", 1},
        {"ch_sprain_fpdf_longaddr", 1},
    };
    return lista;
}

// Builds one document by grafting each listed page in turn. A MuPDF error ends here: it is printed
// and becomes a false result, so main can go on to the next document.
bool escrever(fz_context* ctx, const std::string& corpus, const std::string& pasta, const Saida& saida) {
    pdf_document* destino = nullptr;
    // One graft map per source, so a page used twice shares its resources instead of copying them.
    std::map<std::string, std::pair<pdf_document*, pdf_graft_map*>> fontes;
    bool ok = true;
    const std::string caminho = pasta + "/" + saida.nome + ".pdf";
    // fz_try is built on setjmp: a local assigned inside it has no reliable value in fz_always or
    // fz_catch after a throw unless fz_var marks it.
    fz_var(destino);
    fz_try(ctx) {
        destino = pdf_create_document(ctx);
        for (const Origem& o : saida.paginas) {
            auto it = fontes.find(o.arquivo);
            if (it == fontes.end()) {
                const std::string arquivo = corpus + "/" + o.arquivo + ".pdf";
                pdf_document* doc = pdf_open_document(ctx, arquivo.c_str());
                pdf_graft_map* mapa = nullptr;
                // Until the pair is in `fontes`, the fz_always loop below does not know of this
                // document. If the map cannot be made, the document is dropped here and the error
                // passed on.
                fz_try(ctx) mapa = pdf_new_graft_map(ctx, destino);
                fz_catch(ctx) {
                    pdf_drop_document(ctx, doc);
                    fz_rethrow(ctx);
                }
                // From here `fontes` owns both the document and its map, and they stay open until
                // every page is copied, as a later entry may name the same file.
                it = fontes.emplace(o.arquivo, std::make_pair(doc, mapa)).first;
            }
            pdf_document* doc = it->second.first;
            // Page numbers in the lists count from 1. Checking here gives a message with the
            // file's name and the page asked for.
            if (o.pagina < 1 || o.pagina > pdf_count_pages(ctx, doc))
                fz_throw(ctx, FZ_ERROR_GENERIC, "%s.pdf has no page %d", o.arquivo, o.pagina);
            // -1 appends at the end, which keeps the order of the list; the source page is counted
            // from 0.
            pdf_graft_mapped_page(ctx, it->second.second, -1, doc, o.pagina - 1);
        }
        pdf_write_options opcoes = pdf_default_write_options;
        // Leaves out of the file the objects that nothing refers to.
        opcoes.do_garbage = 1;
        pdf_save_document(ctx, destino, caminho.c_str(), &opcoes);
    }
    // Runs after success and failure alike, releasing whichever sources were opened by then.
    // `destino` may still be null, which MuPDF's drop functions accept.
    fz_always(ctx) {
        for (auto& [nome, par] : fontes) {
            pdf_drop_graft_map(ctx, par.second);
            pdf_drop_document(ctx, par.first);
        }
        pdf_drop_document(ctx, destino);
    }
    fz_catch(ctx) {
        std::fprintf(stderr, "make_bench_pdfs: %s: %s\n", caminho.c_str(), fz_caught_message(ctx));
        ok = false;
    }
    if (ok)
        std::printf("%s (%zu pages)\n", caminho.c_str(), saida.paginas.size());
    return ok;
}

// Copies the image XObjects themselves (streams untouched, so each keeps its encoding) and
// draws them in a grid on one A4 page: the per-image search is what this document measures.
bool escrever_varias_imagens(fz_context* ctx, const std::string& corpus, const std::string& pasta) {
    const std::string caminho = pasta + "/varias_imagens.pdf";
    // Each owned pointer starts null and goes back to null when released early, so the fz_always
    // block can drop them all whatever step threw.
    pdf_document* destino = nullptr;
    pdf_document* doc = nullptr;
    pdf_graft_map* mapa = nullptr;
    pdf_obj* recursos = nullptr;
    pdf_obj* pagina = nullptr;
    fz_buffer* conteudo = nullptr;
    int n = 0;
    bool ok = true;
    fz_var(destino);
    fz_var(doc);
    fz_var(mapa);
    fz_var(recursos);
    fz_var(pagina);
    fz_var(conteudo);
    fz_try(ctx) {
        destino = pdf_create_document(ctx);
        recursos = pdf_new_dict(ctx, destino, 1);
        // Borrowed from `recursos`, which owns it, so it is not dropped separately.
        pdf_obj* xobjetos = pdf_dict_put_dict(ctx, recursos, PDF_NAME(XObject), 16);
        std::vector<std::pair<std::string, fz_point>> imagens; // name and width x height
        for (const Origem& o : paginas_com_imagens()) {
            const std::string arquivo = corpus + "/" + o.arquivo + ".pdf";
            doc = pdf_open_document(ctx, arquivo.c_str());
            mapa = pdf_new_graft_map(ctx, destino);
            // A borrowed reference into `doc`, valid only until the document is dropped at the end
            // of this turn.
            pdf_obj* obj = pdf_lookup_page_obj(ctx, doc, o.pagina - 1);
            // A page may take its Resources from a parent node of the page tree, so a plain lookup
            // on the page could miss them. With no XObject dictionary the length below is 0 and
            // the page adds nothing.
            pdf_obj* xo = pdf_dict_get(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources)),
                                       PDF_NAME(XObject));
            for (int i = 0; i < pdf_dict_len(ctx, xo); ++i) {
                pdf_obj* val = pdf_dict_get_val(ctx, xo, i);
                // Form XObjects share this dictionary and are skipped, together with any images
                // nested inside them.
                if (!pdf_name_eq(ctx, pdf_dict_get(ctx, val, PDF_NAME(Subtype)), PDF_NAME(Image)))
                    continue;
                // Numbered across all sources, because two source pages may use the same resource
                // name and the later image would replace the earlier one.
                const std::string nome = "Im" + std::to_string(++n);
                // The grafted object's reference is handed to the dictionary, so nothing is left
                // to drop here.
                pdf_dict_puts_drop(ctx, xobjetos, nome.c_str(), pdf_graft_mapped_object(ctx, mapa, val));
                // Width and height are read while the source is still open. Only their ratio
                // matters to the layout, since each image is scaled to its cell.
                imagens.push_back({nome, {static_cast<float>(pdf_dict_get_int(ctx, val, PDF_NAME(Width))),
                                          static_cast<float>(pdf_dict_get_int(ctx, val, PDF_NAME(Height)))}});
            }
            // One source is open at a time. The nulls keep fz_always from dropping the same map or
            // document again.
            pdf_drop_graft_map(ctx, mapa);
            mapa = nullptr;
            pdf_drop_document(ctx, doc);
            doc = nullptr;
        }
        if (imagens.size() < 2)
            fz_throw(ctx, FZ_ERROR_GENERIC, "found only %d images", static_cast<int>(imagens.size()));
        // Three columns on an A4 page, each image scaled to fit its cell with its aspect kept.
        const fz_rect a4 = {0, 0, 595, 842};
        const int colunas = 3;
        // Division rounded up, so a partly filled last row counts: 7 images give (7 + 2) / 3 = 3
        // rows.
        const int linhas = (static_cast<int>(imagens.size()) + colunas - 1) / colunas;
        // Cell width and height in points inside the 20-point margins: (595 - 40) / 3 = 185 wide
        // and, with 3 rows, (842 - 40) / 3 = 267.3 high.
        const float margem = 20, celula_l = (a4.x1 - 2 * margem) / colunas,
                    celula_a = (a4.y1 - 2 * margem) / linhas;
        conteudo = fz_new_buffer(ctx, 256);
        for (std::size_t i = 0; i < imagens.size(); ++i) {
            const fz_point tam = imagens[i].second;
            // The 10 leaves 5 points free on every side, and the smaller ratio makes both
            // dimensions fit. In a 185 x 267.3 cell, a 370 x 100 image gets min(0.473, 2.573) =
            // 0.473 and is drawn 175 x 47.3.
            const float escala = std::min((celula_l - 10) / tam.x, (celula_a - 10) / tam.y);
            const float l = tam.x * escala, a = tam.y * escala;
            const float x = margem + static_cast<float>(i % colunas) * celula_l;
            // PDF's y axis grows upwards, so this is the cell's lower edge counted down from the
            // top. With 3 rows, images 0 to 2 sit at 842 - 20 - 267.3 = 554.7 and images 3 to 5 at
            // 287.3.
            const float y = a4.y1 - margem - static_cast<float>(i / colunas + 1) * celula_a;
            // An image XObject fills the unit square, so the matrix gives its drawn size and its
            // lower left corner. q and Q confine the matrix to this image; without them each one
            // would multiply into the next.
            fz_append_printf(ctx, conteudo, "q %g 0 0 %g %g %g cm /%s Do Q\n", l, a, x + 5, y + 5,
                             imagens[i].first.c_str());
        }
        pagina = pdf_add_page(ctx, destino, a4, 0, recursos, conteudo);
        // pdf_add_page only creates the page object. This puts it in the page tree, without which
        // the document would have no page.
        pdf_insert_page(ctx, destino, -1, pagina);
        pdf_write_options opcoes = pdf_default_write_options;
        opcoes.do_garbage = 1;
        pdf_save_document(ctx, destino, caminho.c_str(), &opcoes);
    }
    // Drops only this function's own references. On success `mapa` and `doc` are already null;
    // after a throw inside the loop they still hold the source in use.
    fz_always(ctx) {
        fz_drop_buffer(ctx, conteudo);
        pdf_drop_obj(ctx, pagina);
        pdf_drop_obj(ctx, recursos);
        pdf_drop_graft_map(ctx, mapa);
        pdf_drop_document(ctx, doc);
        pdf_drop_document(ctx, destino);
    }
    fz_catch(ctx) {
        std::fprintf(stderr, "make_bench_pdfs: %s: %s\n", caminho.c_str(), fz_caught_message(ctx));
        ok = false;
    }
    if (ok)
        std::printf("%s (1 page, %d images)\n", caminho.c_str(), n);
    return ok;
}

// Three pages the size of a large scan (4864 × 6858 pixels at zoom 5), each one picture of a
// corpus page drawn at scanner resolution and stored as a Flate image: every render decodes a
// page-sized image, and the image search extracts it.
bool escrever_escaneado(fz_context* ctx, const std::string& corpus, const std::string& pasta) {
    const std::string caminho = pasta + "/escaneado_3.pdf";
    const Origem origens[] = {{"ch_sprain_fpdf_fullset", 1}, {"neg_br_lb_c6_boleto", 1}, {"br_bfr_dacte", 1}};
    // In points: 972.8 x 1371.6, which a render at zoom 5 turns back into 4864 x 6858 pixels.
    const fz_rect caixa = {0, 0, 4864 / 5.0f, 6858 / 5.0f};
    pdf_document* destino = nullptr;
    fz_document* doc = nullptr;
    fz_pixmap* pix = nullptr;
    fz_image* imagem = nullptr;
    pdf_obj* recursos = nullptr;
    pdf_obj* pagina = nullptr;
    fz_buffer* conteudo = nullptr;
    bool ok = true;
    fz_var(destino);
    fz_var(doc);
    fz_var(pix);
    fz_var(imagem);
    fz_var(recursos);
    fz_var(pagina);
    fz_var(conteudo);
    fz_try(ctx) {
        destino = pdf_create_document(ctx);
        for (const Origem& o : origens) {
            const std::string arquivo = corpus + "/" + o.arquivo + ".pdf";
            doc = fz_open_document(ctx, arquivo.c_str());
            fz_page* fonte = fz_load_page(ctx, doc, o.pagina - 1);
            fz_try(ctx) {
                const fz_rect limites = fz_bound_page(ctx, fonte);
                // Makes the picture 2432 pixels wide whatever the source page's size: a page 608
                // points wide gets scale 4. That is half of 4864, so at zoom 5 each picture pixel
                // spans two across.
                const float escala = 2432 / (limites.x1 - limites.x0);
                // The final 0 asks for no alpha channel, so the picture is plain RGB.
                pix = fz_new_pixmap_from_page(ctx, fonte, fz_scale(escala, escala), fz_device_rgb(ctx), 0);
            }
            // `fonte` lives for one turn only and is unknown to the outer cleanup, so this inner
            // block drops it, and the rethrow leaves the rest to the outer fz_always.
            fz_always(ctx) fz_drop_page(ctx, fonte);
            fz_catch(ctx) fz_rethrow(ctx);
            imagem = fz_new_image_from_pixmap(ctx, pix, nullptr);
            // Each page gets its own resource dictionary, so the name Im1 can be used again on
            // every page.
            recursos = pdf_new_dict(ctx, destino, 1);
            pdf_obj* xobjetos = pdf_dict_put_dict(ctx, recursos, PDF_NAME(XObject), 1);
            pdf_dict_puts_drop(ctx, xobjetos, "Im1", pdf_add_image(ctx, destino, imagem));
            conteudo = fz_new_buffer(ctx, 64);
            // Stretches the picture over the whole page box, even when the source page has other
            // proportions.
            fz_append_printf(ctx, conteudo, "q %g 0 0 %g 0 0 cm /Im1 Do Q\n", caixa.x1, caixa.y1);
            pagina = pdf_add_page(ctx, destino, caixa, 0, recursos, conteudo);
            pdf_insert_page(ctx, destino, -1, pagina);
            // Everything made for this page is released before the next, so the large pixmaps do
            // not pile up. Each pointer is nulled at once, as a throw in the next turn would
            // otherwise make fz_always drop it twice.
            pdf_drop_obj(ctx, pagina);
            pagina = nullptr;
            fz_drop_buffer(ctx, conteudo);
            conteudo = nullptr;
            pdf_drop_obj(ctx, recursos);
            recursos = nullptr;
            fz_drop_image(ctx, imagem);
            imagem = nullptr;
            fz_drop_pixmap(ctx, pix);
            pix = nullptr;
            fz_drop_document(ctx, doc);
            doc = nullptr;
        }
        pdf_write_options opcoes = pdf_default_write_options;
        opcoes.do_garbage = 1;
        // Deflates the streams on saving. The other two writers leave this off, and their copied
        // streams keep the encoding they had.
        opcoes.do_compress = 1;
        pdf_save_document(ctx, destino, caminho.c_str(), &opcoes);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, conteudo);
        pdf_drop_obj(ctx, pagina);
        pdf_drop_obj(ctx, recursos);
        fz_drop_image(ctx, imagem);
        fz_drop_pixmap(ctx, pix);
        fz_drop_document(ctx, doc);
        pdf_drop_document(ctx, destino);
    }
    fz_catch(ctx) {
        std::fprintf(stderr, "make_bench_pdfs: %s: %s\n", caminho.c_str(), fz_caught_message(ctx));
        ok = false;
    }
    if (ok)
        std::printf("%s (3 pages)\n", caminho.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: make_bench_pdfs CORPUS_DIR OUT_DIR\n");
        return 2;
    }
    // Without a context there is nothing to throw in, so failure is reported by a null pointer
    // instead of a MuPDF exception.
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) {
        std::fprintf(stderr, "make_bench_pdfs: cannot create a MuPDF context\n");
        return 2;
    }
    bool ok = true;
    // The call stands before `&& ok`, so one failed document does not keep the later ones from
    // being written, while the failure still reaches the exit status.
    for (const Saida& saida : saidas())
        ok = escrever(ctx, argv[1], argv[2], saida) && ok;
    ok = escrever_varias_imagens(ctx, argv[1], argv[2]) && ok;
    // fz_open_document in escrever_escaneado picks the format's handler from those registered, and
    // fails when there is none. The other writers call pdf_open_document directly and do not need
    // it.
    fz_register_document_handlers(ctx);
    ok = escrever_escaneado(ctx, argv[1], argv[2]) && ok;
    fz_drop_context(ctx);
    return ok ? 0 : 1;
}

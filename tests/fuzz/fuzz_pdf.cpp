// The mutation fuzzer's driver, run by scripts/fuzz in a sanitizer build of its own.
//
//   fuzz_pdf sementes PASTA           writes the seed PDFs (made with the test fixture)
//   fuzz_pdf caso PASTA N [SAIDA]     mutates seed N % seeds with the generator seeded by N,
//                                     optionally writes the mutated file, and runs it through
//                                     the MuPDF layer and the search's picture steps
//
// A case that ends, whatever MuPDF or OpenCV thought of the file, exits 0; a crash is the
// sanitizer's report or a signal, seen by the script.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "leitura/decodificacao.hpp"
#include "busca/figuras.hpp"
#include "pdf/imagens.hpp"
#include "pdf/mupdf.hpp"
#include "support/pdf_fixture.hpp"

namespace fs = std::filesystem;
using namespace extrator;
using namespace extrator::teste;

namespace {

using Bytes = std::vector<unsigned char>;

// ---------------------------------------------------------------- seeds

cv::Mat qr(const std::string& texto) { return qr_imagem(texto, 2, 2); }

cv::Mat cinza(const cv::Mat& bgr) {
    cv::Mat c;
    cv::cvtColor(bgr, c, cv::COLOR_BGR2GRAY);
    return c;
}

// Small pages holding every kind of object the search meets, so that mutations reach the
// code that handles each one.
std::vector<std::pair<std::string, std::function<void(PdfFixture&)>>> sementes() {
    // Each entry builds its PDF when called, on a fixture of its own. The order matters: it sets
    // the number in front of the file name, and so which seed a case picks. With these seven, case
    // 10 takes index 3, ccitt_e_sem_cor. Inserting an entry makes old case numbers stand for other
    // files.
    return {
        {"vetorial_e_flate",
         [](PdfFixture& f) {
             const int p = f.nova_pagina();
             f.desenhar_qr_vetorial(p, qr_modulos("vetorial"), 10, 10, 3);
             f.adicionar_imagem(p, ImagemFixture::flate_rgb(qr("flate")), 120, 120, 60, 60);
             f.adicionar_imagem(p, ImagemFixture::flate_cinza(qr("cinza")), 120, 10, 60, 60);
         }},
        {"jpeg",
         [](PdfFixture& f) {
             const int p = f.nova_pagina();
             f.adicionar_imagem(p, ImagemFixture::dct_rgb(qr("jpeg")), 10, 10, 60, 60);
             f.adicionar_imagem(p, ImagemFixture::dct_cinza(qr("jpeg cinza")), 80, 10, 60, 60);
             f.adicionar_imagem(p, ImagemFixture::dct_cmyk(qr("cmyk"), true), 10, 80, 60, 60);
         }},
        {"mascaras",
         [](PdfFixture& f) {
             const int p = f.nova_pagina();
             const cv::Mat q = qr("smask");
             // 255 minus the grey turns dark modules into 255 and light ones into 0, which a PDF
             // soft mask reads as opaque and clear.
             f.adicionar_imagem(p, ImagemFixture::com_smask(q, 255 - cinza(q)), 10, 10, 60, 60);
             f.adicionar_imagem(p, ImagemFixture::estencil(qr("estencil")), 80, 80, 60, 60);
             ImagemFixture decode = ImagemFixture::flate_cinza(255 - cinza(qr("decode")));
             // The samples were inverted above and [1 0] inverts them again on reading: a black
             // module is stored as 255 and shows as 0.
             decode.decode = {1, 0};
             f.adicionar_imagem(p, decode, 10, 120, 60, 60);
         }},
        {"ccitt_e_sem_cor",
         [](PdfFixture& f) {
             const int p = f.nova_pagina();
             f.adicionar_imagem(p, ImagemFixture::ccitt(qr("ccitt")), 10, 10, 60, 60);
             ImagemFixture sem_cor = ImagemFixture::flate_cinza(255 - cinza(qr("sem cor")));
             sem_cor.espaco_de_cor.clear();
             f.adicionar_imagem(p, sem_cor, 80, 80, 60, 60);
         }},
        {"formularios",
         [](PdfFixture& f) {
             const int p = f.nova_pagina();
             f.adicionar_imagem_em_formulario(p, ImagemFixture::flate_rgb(qr("form")), 10, 10, 60, 60, 3);
             f.adicionar_formularios_em_ciclo(p, ImagemFixture::flate_cinza(qr("ciclo")), 80, 80, 60, 60, 2);
             f.adicionar_formularios_compartilhados(p, ImagemFixture::flate_cinza(qr("comp")), 120, 10, 40, 40, 4);
         }},
        {"jpx_e_duas_paginas",
         [](PdfFixture& f) {
             const int p = f.nova_pagina();
             // Without a JPEG 2000 encoder the page stays without its image but the seed still
             // exists, so the numbering holds while the bytes of this seed differ between builds.
             if (ImagemFixture::jpx_disponivel())
                 f.adicionar_imagem(p, ImagemFixture::jpx(qr("jpx")), 10, 10, 60, 60);
             const int q = f.nova_pagina(150, 100);
             f.girar(q, 90);
             f.desenhar_qr_vetorial(q, qr_modulos("segunda"), 5, 5, 2);
             f.adicionar_imagem(q, ImagemFixture::flate_rgb(qr("segunda imagem")), 90, 10, 50, 50);
         }},
        {"em_linha_padroes_e_arvore_com_ciclo",
         [](PdfFixture& f) {
             // Inline images, good and empty; tiling patterns (one drawing an image, one with
             // a tiny step); an annotation, a soft mask and a Type 3 glyph drawing images; and a
             // page tree whose count lies, with a node that names the root again.
             const int p = f.nova_pagina(100, 100);
             f.desenhar_qr_vetorial(p, qr_modulos("em linha"), 5, 5, 2);
             // The first image declares 2 × 2 samples of 8 bits and carries exactly four bytes.
             // The second has width 0 yet carries two.
             f.adicionar_conteudo(p, "q 8 0 0 8 80 2 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x10\x80\xf0\x40 EI Q\n"
                                     "q 8 0 0 8 88 2 cm BI /W 0 /H 4 /BPC 8 /CS /G ID \x80\x80 EI Q\n");
             const int q = f.nova_pagina(100, 100);
             // Stored once and referred to by a pattern, a form, a soft mask group and a glyph, so
             // one damaged image stream is met along all of those ways.
             const std::string im = std::to_string(f.guardar_imagem(ImagemFixture::flate_cinza(cinza(qr("padrão"))))) + " 0 R";
             const std::string celula = "40 0 0 40 0 0 cm /Im Do", fino = "0.5 g 0 0 0.0005 0.0005 re f";
             f.definir_recurso(q, "Pattern", "P1",
                               std::to_string(f.guardar_objeto("<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                                               "/BBox [0 0 40 40] /XStep 40 /YStep 40 /Resources << /XObject << "
                                                               "/Im " + im + " >> >> >>", &celula)) + " 0 R");
             // A step of 0.001 over the 100 × 50 area filled below asks for 100000 × 50000 cells,
             // five thousand million, from a few bytes of file.
             f.definir_recurso(q, "Pattern", "P2",
                               std::to_string(f.guardar_objeto("<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                                               "/BBox [0 0 0.001 0.001] /XStep 0.001 /YStep 0.001 "
                                                               "/Resources << >> >>", &fino)) + " 0 R");
             f.adicionar_conteudo(q, "q /Pattern cs /P2 scn 0 0 100 50 re f /P1 scn 0 50 100 50 re f Q\n");
             const int r = f.nova_pagina(100, 100);
             const std::string desenho = "/Im Do", glifo = "1 0 d0 /Im Do", mascara = "q 40 0 0 40 50 50 cm /Im Do Q";
             const std::string forma = std::to_string(f.guardar_objeto(
                 "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im " + im + " >> >> >>",
                 &desenho));
             // The form's box is one unit wide, and a viewer stretches it over the 40 × 40
             // rectangle of the annotation.
             f.adicionar_anotacao(r, "<< /Type /Annot /Subtype /Stamp /Rect [10 10 50 50] /F 4 /AP << /N " + forma +
                                         " 0 R >> >>");
             // A luminosity mask takes its values from a transparency group. This one draws its
             // image over the square from 50 to 90, the same one the page fills under G1, so the
             // mask really has to be computed.
             const std::string grupo = std::to_string(f.guardar_objeto(
                 "<< /Type /XObject /Subtype /Form /Group << /S /Transparency /CS /DeviceGray >> /BBox [0 0 100 100] "
                 "/Resources << /XObject << /Im " + im + " >> >> >>",
                 &mascara));
             f.definir_recurso(r, "ExtGState", "G1", "<< /SMask << /S /Luminosity /G " + grupo + " 0 R >> >>");
             const std::string proc = std::to_string(f.guardar_objeto("<< >>", &glifo));
             // Character 65, the letter A, leads through Differences to the glyph name /q and from
             // there to the drawing procedure. With an identity font matrix and size 30, the image
             // covers 30 × 30 units.
             f.definir_recurso(r, "Font", "T3",
                               "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs "
                               "<< /q " + proc + " 0 R >> /Encoding << /Type /Encoding /Differences [65 /q] >> "
                               "/FirstChar 65 /LastChar 65 /Widths [1] /Resources << /XObject << /Im " + im + " >> >> >>");
             // The Q before BT ends the soft mask, so the text is drawn without it.
             f.adicionar_conteudo(r, "q /G1 gs 0 g 50 50 40 40 re f Q BT /T3 30 Tf 55 5 Td (A) Tj ET\n");
             // The pages must be in the tree before it is edited: index 2 below is the third page.
             f.inserir_paginas();
             fz_context* ctx = f.contexto();
             pdf_document* doc = f.documento();
             // The lambda holds plain pointers alone. MuPDF raises errors by a long jump, which
             // would skip the destructor of a C++ object living inside it.
             pdf::chamar(ctx, [=] {
                 pdf_obj* raiz = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
                 pdf_obj* kids = pdf_dict_get(ctx, raiz, PDF_NAME(Kids));
                 pdf_obj* ultima = pdf_array_get(ctx, kids, 2);
                 pdf_obj* no = pdf_add_new_dict(ctx, doc, 4);
                 pdf_dict_put(ctx, no, PDF_NAME(Type), PDF_NAME(Pages));
                 pdf_dict_put_int(ctx, no, PDF_NAME(Count), 1);
                 pdf_obj* filhos = pdf_dict_put_array(ctx, no, PDF_NAME(Kids), 2);
                 // The first child of the new node is the root itself, which closes a cycle for
                 // whoever walks the tree downwards. The node also declares one page while listing
                 // two children.
                 pdf_array_push_drop(ctx, filhos, pdf_new_indirect(ctx, doc, pdf_to_num(ctx, raiz), 0));
                 // ultima is a borrowed reference. The new node takes its own here, before
                 // pdf_array_put replaces the entry in kids and drops the reference held there.
                 pdf_array_push(ctx, filhos, ultima);
                 pdf_dict_put(ctx, ultima, PDF_NAME(Parent), no);
                 pdf_array_put(ctx, kids, 2, no);
                 // Releases the reference pdf_add_new_dict gave; the one kept by kids stays.
                 pdf_drop_obj(ctx, no);
                 // Five is declared where three pages were made, so page numbers past the real end
                 // get asked for.
                 pdf_dict_put_int(ctx, raiz, PDF_NAME(Count), 5);
             });
         }},
    };
}

// Files already in the folder are not removed, and any .pdf among them counts as a seed later,
// shifting which one a case number picks.
int escrever_sementes(const fs::path& pasta) {
    fs::create_directories(pasta);
    int i = 0;
    for (const auto& [nome, montar] : sementes()) {
        PdfFixture f;
        montar(f);
        char prefixo[8];
        // Two digits keep the sorted names in table order up to 99; from 100 on the order would
        // break, as "100_" sorts before "11_".
        std::snprintf(prefixo, sizeof prefixo, "%02d_", i++);
        f.salvar((pasta / (prefixo + nome + ".pdf")).string());
    }
    return 0;
}

std::vector<fs::path> arquivos_de_sementes(const fs::path& pasta) {
    std::vector<fs::path> arquivos;
    for (const auto& e : fs::directory_iterator(pasta))
        if (e.path().extension() == ".pdf")
            arquivos.push_back(e.path());
    // A directory is listed in no fixed order. Without the sort, one case number could mean
    // different seeds on different machines.
    std::sort(arquivos.begin(), arquivos.end());
    return arquivos;
}

Bytes ler(const fs::path& caminho) {
    // Binary mode keeps line ends as they are. A file that does not open gives an empty vector,
    // which the mutations accept.
    std::ifstream f(caminho, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// ---------------------------------------------------------------- mutations

using Gerador = std::mt19937_64;

// A number from 0 to n - 1. With n at 0 the upper bound would wrap around, so 0 is returned and
// nothing is drawn. The standard fixes the sequence of mt19937_64 but not how the distribution
// uses it, so a case number repeats its mutation for sure just with the same standard library.
std::size_t ate(Gerador& g, std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(g); }

void trocar_bytes(Bytes& b, Gerador& g) {
    const std::size_t vezes = 1 + ate(g, 8);
    for (std::size_t k = 0; k < vezes && !b.empty(); ++k) {
        unsigned char& c = b[ate(g, b.size())];
        // Half the time one bit is flipped, as 0x41 into 0x61 with bit 5; otherwise the byte gets
        // any value, possibly the one it had.
        c = ate(g, 2) ? static_cast<unsigned char>(c ^ (1u << ate(g, 8))) : static_cast<unsigned char>(ate(g, 256));
    }
}

// The + 1 lets the length stay whole; it can fall to 0 but not grow.
void truncar(Bytes& b, Gerador& g) { b.resize(ate(g, b.size() + 1)); }

void duplicar_trecho(Bytes& b, Gerador& g) {
    if (b.empty())
        return;
    // The length is drawn from 1 to 512 and cut at the end of the file: with 1000 bytes and a
    // start at 900, at most 100 are taken.
    const std::size_t ini = ate(g, b.size()), n = std::min<std::size_t>(1 + ate(g, 512), b.size() - ini);
    // Copied out first, because a vector may not insert a range of its own elements.
    const Bytes trecho(b.begin() + ini, b.begin() + ini + n);
    b.insert(b.begin() + ate(g, b.size() + 1), trecho.begin(), trecho.end());
}

void apagar_trecho(Bytes& b, Gerador& g) {
    if (b.empty())
        return;
    const std::size_t ini = ate(g, b.size()), n = std::min<std::size_t>(1 + ate(g, 256), b.size() - ini);
    b.erase(b.begin() + ini, b.begin() + ini + n);
}

// Where each occurrence of `s` starts.
std::vector<std::size_t> ocorrencias(const Bytes& b, const std::string& s) {
    // The search resumes one byte after each match, so overlapping ones count. It compares bytes,
    // not whole names: "/Page" is also found inside "/Pages".
    std::vector<std::size_t> pos;
    for (auto it = b.begin(); (it = std::search(it, b.end(), s.begin(), s.end())) != b.end(); ++it)
        pos.push_back(static_cast<std::size_t>(it - b.begin()));
    return pos;
}

// A number after a dictionary key becomes a value that sizes, counts or offsets get wrong.
void mexer_em_numero(Bytes& b, Gerador& g) {
    static const char* chaves[] = {"/Width", "/Height", "/BitsPerComponent", "/Length", "/Columns", "/Rows",
                                   "/K",     "/Count",  "/Rotate",           "/Size",   "/N",       "/BBox [",
                                   "/MediaBox [", "/Decode [", "/Predictor", "/Colors", "/First", "/Index [",
                                   "/XStep", "/YStep", "/W ", "/H "};
    static const char* valores[] = {"0",          "-1",         "1",     "2",           "3",    "4",
                                    "7",          "16",         "17",    "32767",       "65535", "65536",
                                    "100000",     "2147483647", "-2147483648", "99999999999", "1e30", "-0.5",
                                    "0.0001",     "40000"};
    // All places of all keys go into one list, so a key that is frequent in the file is hit more
    // often.
    std::vector<std::size_t> candidatos;
    for (const char* chave : chaves)
        for (std::size_t p : ocorrencias(b, chave))
            candidatos.push_back(p + std::strlen(chave));
    // Truncated or emptied files may hold no key at all; the step then changes bytes instead of
    // being wasted.
    if (candidatos.empty())
        return trocar_bytes(b, g);
    std::size_t p = candidatos[ate(g, candidatos.size())];
    // Bounds are tested before each read, since a cut file can end right after the key.
    while (p < b.size() && (b[p] == ' ' || b[p] == '\n' || b[p] == '\r'))
        ++p;
    std::size_t fim = p;
    while (fim < b.size() && (std::isdigit(b[fim]) || b[fim] == '-' || b[fim] == '.'))
        ++fim;
    const std::string novo = valores[ate(g, std::size(valores))];
    // One number is replaced: "/Width 120" may become "/Width -1", and of a box just the first
    // coordinate changes. With "/Length 12 0 R" the object number changes, so the reference points
    // elsewhere. Where no digits follow, as after the /K of "/Kids", nothing is erased and the
    // value lands inside the name. Offsets stored in the file are not adjusted to the new length.
    b.erase(b.begin() + p, b.begin() + fim);
    b.insert(b.begin() + p, novo.begin(), novo.end());
}

// A name becomes another of its kind, or something no one knows.
void trocar_nome(Bytes& b, Gerador& g) {
    static const char* nomes[] = {"/DeviceRGB",   "/DeviceGray",   "/DeviceCMYK",      "/Indexed",     "/ICCBased",
                                  "/FlateDecode", "/DCTDecode",    "/JPXDecode",       "/JBIG2Decode", "/CCITTFaxDecode",
                                  "/LZWDecode",   "/RunLengthDecode", "/ASCIIHexDecode", "/Image",     "/Form",
                                  "/XObject",     "/SMask",        "/ImageMask",       "/Resources",   "/ColorSpace",
                                  "/Mask",        "/Decode",       "/Nada",            "/Pattern",     "/Type3",
                                  "/Pages",       "/Page",         "/Annots"};
    std::vector<std::pair<std::size_t, std::size_t>> achados;
    for (const char* n : nomes)
        for (std::size_t p : ocorrencias(b, n))
            achados.emplace_back(p, std::strlen(n));
    if (achados.empty())
        return trocar_bytes(b, g);
    const auto [p, n] = achados[ate(g, achados.size())];
    const std::string novo = nomes[ate(g, std::size(nomes))];
    // The old name's length is that of the entry that matched, so "/Page" found in "/Pages" and
    // replaced by "/Form" leaves "/Forms", a name from no list.
    b.erase(b.begin() + p, b.begin() + p + n);
    b.insert(b.begin() + p, novo.begin(), novo.end());
}

Bytes mutar(Bytes b, std::uint64_t semente) {
    // The case number is the whole seed of the generator, so number and seed files together
    // reproduce the bytes.
    Gerador g(semente);
    // Numbers and names stand twice to double their weight, 2 in 8 each. Truncation survives the
    // draw below one time in three, ending at 1 in 24, and the rest goes to trocar_bytes.
    void (*mutacoes[])(Bytes&, Gerador&) = {trocar_bytes, truncar,       duplicar_trecho, apagar_trecho,
                                            mexer_em_numero, mexer_em_numero, trocar_nome, trocar_nome};
    const std::size_t vezes = 1 + ate(g, 4);
    for (std::size_t k = 0; k < vezes; ++k) {
        auto m = mutacoes[ate(g, std::size(mutacoes))];
        // Truncation is kept rare: it leaves MuPDF to repair the file, which it mostly does alike.
        if (m == truncar && ate(g, 3) != 0)
            m = trocar_bytes;
        m(b, g);
    }
    return b;
}

// ---------------------------------------------------------------- one case

constexpr float ZOOM = 0.5f;
// The limits on pages, images and pixels keep the time of one case bounded, whatever counts and
// sizes the mutation wrote into the file.
constexpr int MAXIMO_PAGINAS = 4;
constexpr int MAXIMO_IMAGENS = 16;
constexpr std::int64_t MAXIMO_PIXELS_RENDER = 4000 * 4000;

template <typename F>
void tentar(F&& f) {
    // Each step gets its own call, so that a refusal ends that step and not the case.
    // cv::Exception and std::bad_alloc derive from std::exception and are caught as well.
    try {
        f();
    } catch (const std::exception&) {
        // Refusals are the expected outcome of most cases; only crashes count.
    }
}

void examinar_pagina(pdf::Contexto& ctx, const pdf::Documento& doc, int indice) {
    // Loading and measuring are not wrapped here: if they fail, the exception reaches the tentar
    // around the whole page and the case goes on with the next one.
    const pdf::Pagina pagina = doc.carregar_pagina(indice);
    const pdf::TamanhoPixels px = pagina.tamanho_em_pixels(ZOOM);
    // A mutated MediaBox can give enormous sides, so the product is taken in 64 bits: 100000 ×
    // 100000 would not fit in 32. A page past the limit is not rendered, but its images are still
    // examined.
    if (std::int64_t(px.largura) * px.altura <= MAXIMO_PIXELS_RENDER) {
        tentar([&] { (void)pixmap_para_bgr(pagina.renderizar(ZOOM)); });
        tentar([&] {
            // The second way to the pixels, through a display list and a cloned context. It has
            // its own tentar, so it runs even when the direct rendering was refused.
            pdf::Contexto clone = ctx.clonar();
            const pdf::ListaExibicao lista = pagina.lista_de_exibicao();
            (void)pixmap_para_bgr(pdf::renderizar(lista, ZOOM, clone));
        });
    }
    const pdf::ImagensDaPagina imagens = pdf::listar_imagens_da_pagina(doc, pagina);
    const std::size_t n = std::min<std::size_t>(imagens.xrefs.size(), MAXIMO_IMAGENS);
    for (std::size_t i = 0; i < n; ++i) {
        // One try per image, since a broken one must not hide those after it.
        tentar([&] {
            const auto bytes = pdf::extrair_imagem(doc, imagens.xrefs[i]);
            if (!bytes)
                return;
            const cv::Mat bgr = decodificar_bytes(*bytes);
            // One detection, on small pictures only: the variants are the decoder's own tests.
            if (!bgr.empty() && bgr.total() <= 256 * 256)
                (void)decode_opencv_qr(bgr);
        });
    }
}

// The steps run in a fixed order: list, choose, mutate, save, open, examine. Refusals by the
// libraries still end in 0; 2 means that there was nothing to test.
int rodar_caso(const fs::path& pasta, std::uint64_t numero, const char* saida) {
    const auto arquivos = arquivos_de_sementes(pasta);
    if (arquivos.empty()) {
        std::cerr << "sem sementes em " << pasta << "\n";
        return 2;
    }
    // The number serves twice, choosing the seed by remainder and feeding the generator. The empty
    // list was ruled out above, so the remainder is defined.
    const Bytes bytes = mutar(ler(arquivos[numero % arquivos.size()]), numero);
    // Saved before MuPDF sees the bytes, and the temporary stream closes at the end of the
    // statement, so the file is on disk even if the case then crashes.
    if (saida != nullptr)
        std::ofstream(saida, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    // Declared ahead of the buffer and the document, and so destroyed after them.
    pdf::Contexto ctx;
    fz_context* c = ctx.get();
    // Plain copies for the lambda below to capture by value, so that it owns nothing when MuPDF
    // jumps out on an error.
    const unsigned char* dados = bytes.data();
    const std::size_t tamanho = bytes.size();
    tentar([&] {
        const pdf::Buffer buffer(c, pdf::chamar(c, [=] { return fz_new_buffer_from_copied_data(c, dados, tamanho); }));
        const pdf::Documento doc = pdf::Documento::abrir(ctx, buffer.get(), "caso.pdf");
        if (doc.precisa_senha())
            return;
        // The count comes from the damaged file: zero or a negative number skips the loop, and a
        // huge one is cut to four.
        const int paginas = std::min(doc.contar_paginas(), MAXIMO_PAGINAS);
        for (int i = 0; i < paginas; ++i)
            tentar([&] { examinar_pagina(ctx, doc, i); });
    });
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string modo = argc > 1 ? argv[1] : "";
    if (modo == "sementes" && argc == 3)
        return escrever_sementes(argv[2]);
    if (modo == "caso" && (argc == 4 || argc == 5))
        return rodar_caso(argv[2], std::stoull(argv[3]), argc == 5 ? argv[4] : nullptr);
    // Reached by an unknown mode and also by a known one with the wrong number of arguments.
    std::cerr << "uso: fuzz_pdf sementes PASTA | fuzz_pdf caso PASTA N [SAIDA]\n";
    return 2;
}

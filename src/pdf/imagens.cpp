#include "pdf/imagens.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_set>

#include "busca/erros.hpp"
#include "pdf/percurso.hpp"

namespace extrator::pdf {

namespace {

enum class Tipo { outro, imagem, formulario };

struct Entrada {
    Tipo tipo;
    int num;
    pdf_obj* recursos;
};

Entrada entrada(fz_context* ctx, pdf_obj* val) {
    return chamar(ctx, [=] {
        Entrada r{Tipo::outro, 0, nullptr};
        pdf_obj* sub = pdf_dict_get(ctx, val, PDF_NAME(Subtype));
        r.num = pdf_to_num(ctx, val);
        if (pdf_name_eq(ctx, sub, PDF_NAME(Image))) {
            r.tipo = Tipo::imagem;
        } else if (pdf_name_eq(ctx, sub, PDF_NAME(Form))) {
            r.tipo = Tipo::formulario;
            r.recursos = pdf_dict_get(ctx, val, PDF_NAME(Resources));
        }
        return r;
    });
}

// The walk over one page: what it found, and what it has read already, so that each form and
// each other container of resources is entered once.
struct Caminhada {
    fz_context* ctx;
    ImagensDaPagina saida;
    std::unordered_set<int> lidos;        // forms and containers, by object number
    std::vector<pdf_obj*> recursos_lidos;  // every resources dictionary entered, in order
};

// Depth first, so that the order is that of the dictionaries with each form's images where
// the form stands.
void visitar(Caminhada& c, pdf_obj* recursos) {
    fz_context* ctx = c.ctx;
    c.recursos_lidos.push_back(recursos);
    percorrer_xobjetos(ctx, recursos, [&](pdf_obj* val, int profundidade) -> pdf_obj* {
        const Entrada e = entrada(ctx, val);
        if (e.tipo == Tipo::imagem && e.num > 0) {
            c.saida.xrefs.push_back(e.num);
        } else if (e.tipo == Tipo::formulario && e.recursos != nullptr) {
            if (e.num > 0 && c.lidos.contains(e.num)) return nullptr;
            // The page's own resources stand at depth 0, a form they name at depth 1.
            if (profundidade > PROFUNDIDADE_MAXIMA_FORMULARIOS) {
                c.saida.formularios_fundos_demais = true;
                return nullptr;
            }
            if (e.num > 0) c.lidos.insert(e.num);
            c.recursos_lidos.push_back(e.recursos);
            return e.recursos;
        }
        return nullptr;
    });
}

// Something that draws with resources of its own: its object number (0 when direct) and
// those resources.
struct Recipiente {
    int num;
    pdf_obj* recursos;
};

// What draws beside the XObjects of a resources dictionary: tiling patterns, the groups of
// soft masks, Type 3 fonts. Those without resources of their own draw with these, already read.
std::vector<Recipiente> recipientes_de(fz_context* ctx, pdf_obj* recursos) {
    std::vector<Recipiente> saida;
    auto percorrer = [&](pdf_obj* categoria, auto&& recipiente) {
        pdf_obj* dict = chamar(ctx, [=] { return pdf_dict_get(ctx, recursos, categoria); });
        const int n = chamar(ctx, [=] { return pdf_dict_len(ctx, dict); });
        for (int i = 0; i < n; ++i) {
            const Recipiente r = chamar(ctx, [=] { return recipiente(pdf_dict_get_val(ctx, dict, i)); });
            if (r.recursos != nullptr) saida.push_back(r);
        }
    };
    percorrer(PDF_NAME(Pattern), [ctx](pdf_obj* padrao) {
        if (pdf_dict_get_int(ctx, padrao, PDF_NAME(PatternType)) != 1) return Recipiente{0, nullptr};
        return Recipiente{pdf_to_num(ctx, padrao), pdf_dict_get(ctx, padrao, PDF_NAME(Resources))};
    });
    percorrer(PDF_NAME(ExtGState), [ctx](pdf_obj* estado) {
        pdf_obj* grupo = pdf_dict_get(ctx, pdf_dict_get(ctx, estado, PDF_NAME(SMask)), PDF_NAME(G));
        return Recipiente{pdf_to_num(ctx, grupo), pdf_dict_get(ctx, grupo, PDF_NAME(Resources))};
    });
    percorrer(PDF_NAME(Font), [ctx](pdf_obj* fonte) {
        if (!pdf_name_eq(ctx, pdf_dict_get(ctx, fonte, PDF_NAME(Subtype)), PDF_NAME(Type3)))
            return Recipiente{0, nullptr};
        return Recipiente{pdf_to_num(ctx, fonte), pdf_dict_get(ctx, fonte, PDF_NAME(Resources))};
    });
    return saida;
}

// The appearance streams of the page's annotations: each state of /AP /N.
std::vector<Recipiente> aparencias(fz_context* ctx, pdf_obj* pagina) {
    std::vector<Recipiente> saida;
    pdf_obj* anotacoes = chamar(ctx, [=] { return pdf_dict_get(ctx, pagina, PDF_NAME(Annots)); });
    const int n = chamar(ctx, [=] { return pdf_array_len(ctx, anotacoes); });
    for (int i = 0; i < n; ++i) {
        pdf_obj* normal = chamar(ctx, [=] {
            return pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_array_get(ctx, anotacoes, i), PDF_NAME(AP)), PDF_NAME(N));
        });
        const bool fluxo = chamar(ctx, [=] { return pdf_is_stream(ctx, normal) != 0; });
        const int estados = fluxo ? 1 : chamar(ctx, [=] { return pdf_dict_len(ctx, normal); });
        for (int k = 0; k < estados; ++k) {
            const Recipiente r = chamar(ctx, [=] {
                pdf_obj* forma = fluxo ? normal : pdf_dict_get_val(ctx, normal, k);
                return Recipiente{pdf_to_num(ctx, forma), pdf_dict_get(ctx, forma, PDF_NAME(Resources))};
            });
            if (r.recursos != nullptr) saida.push_back(r);
        }
    }
    return saida;
}

// Enters each container of every resources dictionary read so far, and of those it reads.
void entrar_nos_recipientes(Caminhada& c, std::size_t desde) {
    for (std::size_t i = desde; i < c.recursos_lidos.size(); ++i) {
        for (const Recipiente& r : recipientes_de(c.ctx, c.recursos_lidos[i])) {
            if (r.num > 0 && !c.lidos.insert(r.num).second) continue;
            visitar(c, r.recursos);
        }
    }
}

// What a JPEG's frame header declares.
struct QuadroJpeg {
    int componentes = 0;
    int largura = 0;
    int altura = 0;
};

// The first frame header of a JPEG file, or nothing when none is found.
std::optional<QuadroJpeg> quadro_do_jpeg(const unsigned char* p, std::size_t n) {
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return std::nullopt;
    std::size_t i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF) return std::nullopt;
        const unsigned char marca = p[i + 1];
        if (marca == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marca == 0xD8 || marca == 0x01 || (marca >= 0xD0 && marca <= 0xD7)) {
            i += 2;
            continue;
        }
        const std::size_t tamanho = (std::size_t(p[i + 2]) << 8) | p[i + 3];
        const bool sof = marca >= 0xC0 && marca <= 0xCF && marca != 0xC4 && marca != 0xC8 &&
                         marca != 0xCC;
        if (sof) {
            if (i + 9 >= n) return std::nullopt;
            QuadroJpeg q;
            q.altura = (int(p[i + 5]) << 8) | p[i + 6];
            q.largura = (int(p[i + 7]) << 8) | p[i + 8];
            q.componentes = p[i + 9];
            return q;
        }
        if (marca == 0xD9 || marca == 0xDA) return std::nullopt;
        i += 2 + tamanho;
    }
    return std::nullopt;
}

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct Dicionario {
    int dct_sozinho;   // the only filter is DCTDecode
    int tem_ajustes;   // Decode, SMask, Mask, ImageMask, SMaskInData or ColorTransform
    int largura;
    int altura;
};

std::vector<unsigned char> copiar(fz_context* ctx, const Buffer& buf) {
    unsigned char* dados = nullptr;
    const std::size_t n = fz_buffer_storage(ctx, buf.get(), &dados);
    return std::vector<unsigned char>(dados, dados + n);
}

Pixmap pixmap_da_imagem(fz_context* ctx, fz_image* img) {
    fz_pixmap* pix = chamar(ctx, [=] {
        return fz_get_pixmap_from_image(ctx, img, nullptr, nullptr, nullptr, nullptr);
    });
    return Pixmap(ctx, pix);
}

// Brings a decoded image to grey or RGB, with alpha kept if it has one.
Pixmap em_cinza_ou_rgb(fz_context* ctx, Pixmap pix) {
    fz_pixmap* p = pix.get();
    fz_colorspace* cs = fz_pixmap_colorspace(ctx, p);
    if (cs == nullptr) return pix;
    const auto tipo = fz_colorspace_type(ctx, cs);
    if (tipo == FZ_COLORSPACE_INDEXED) {
        pix = Pixmap(ctx, chamar(ctx, [=] { return fz_convert_indexed_pixmap_to_base(ctx, p); }));
    } else if (tipo == FZ_COLORSPACE_SEPARATION) {
        pix = Pixmap(ctx,
                     chamar(ctx, [=] { return fz_convert_separation_pixmap_to_base(ctx, p); }));
    }
    p = pix.get();
    cs = fz_pixmap_colorspace(ctx, p);
    if (fz_colorspace_is_gray(ctx, cs) || fz_colorspace_is_rgb(ctx, cs)) return pix;
    return Pixmap(ctx, chamar(ctx, [=] {
                      return fz_convert_pixmap(ctx, p, fz_device_rgb(ctx), nullptr, nullptr,
                                               fz_default_color_params, 1);
                  }));
}

// Brings a decoded image with a colour space to grey, dropping alpha.
Pixmap em_cinza(fz_context* ctx, Pixmap pix) {
    pix = em_cinza_ou_rgb(ctx, std::move(pix));
    fz_pixmap* p = pix.get();
    if (fz_colorspace_is_gray(ctx, fz_pixmap_colorspace(ctx, p)) && !pix.tem_alpha()) return pix;
    return Pixmap(ctx, chamar(ctx, [=] {
                      return fz_convert_pixmap(ctx, p, fz_device_gray(ctx), nullptr, nullptr,
                                               fz_default_color_params, 0);
                  }));
}

// The coverage a mask image gives each pixel of a w × h image (255 paints fully). Read from
// the pixmap MuPDF returns, whatever the mask's dictionary says: an alpha-only pixmap (a
// stencil, or a mask without colour space) carries the coverage as alpha, any other is
// brought to grey and its grey is the coverage. Masks of another size are sampled at the
// nearest pixel; an empty one covers nothing.
std::vector<unsigned char> cobertura_da_mascara(fz_context* ctx, fz_image* mascara, int w, int h) {
    Pixmap m = pixmap_da_imagem(ctx, mascara);
    if (fz_pixmap_colorspace(ctx, m.get()) != nullptr) m = em_cinza(ctx, std::move(m));
    const int mw = m.largura(), mh = m.altura(), mn = m.componentes();
    std::vector<unsigned char> cobertura(std::size_t(w) * h, 0);
    if (mw <= 0 || mh <= 0 || mn <= 0) return cobertura;
    const std::ptrdiff_t passo = m.stride();
    const unsigned char* s = m.amostras();
    for (int y = 0; y < h; ++y) {
        const int my = int((std::int64_t(y) * mh) / h);
        for (int x = 0; x < w; ++x) {
            const int mx = int((std::int64_t(x) * mw) / w);
            // A grey mask with alpha (unusual) counts as grey over black.
            cobertura[std::size_t(y) * w + x] = s[my * passo + std::ptrdiff_t(mx) * mn];
        }
    }
    return cobertura;
}

std::vector<unsigned char> png_de(fz_context* ctx, fz_image* img) {
    Pixmap origem = pixmap_da_imagem(ctx, img);
    if (fz_pixmap_colorspace(ctx, origem.get()) != nullptr)
        origem = em_cinza_ou_rgb(ctx, std::move(origem));
    // The layout is the pixmap's: an image without colour space (a stencil, or one whose
    // dictionary names none) decodes to alpha alone, and the page paints it in black.
    const int w = origem.largura(), h = origem.altura();
    const int n_origem = origem.componentes();
    const bool alfa = origem.tem_alpha();
    const int cores = n_origem - (alfa ? 1 : 0);
    if (cores != 0 && cores != 1 && cores != 3)
        throw ErroMuPDF(FZ_ERROR_GENERIC, "unexpected image layout");

    fz_colorspace* cs_saida = cores == 3 ? fz_device_rgb(ctx) : fz_device_gray(ctx);
    Pixmap saida(ctx, chamar(ctx, [=] { return fz_new_pixmap(ctx, cs_saida, w, h, nullptr, 0); }));

    std::vector<unsigned char> cobertura;
    if (cores > 0 && img->mask != nullptr) cobertura = cobertura_da_mascara(ctx, img->mask, w, h);

    const int n_saida = saida.componentes();
    const std::ptrdiff_t passo_origem = origem.stride(), passo_saida = saida.stride();
    const unsigned char* so = origem.amostras();
    unsigned char* ss = saida.amostras();
    for (int y = 0; y < h; ++y) {
        const unsigned char* po = so + y * passo_origem;
        unsigned char* ps = ss + y * passo_saida;
        for (int x = 0; x < w; ++x, po += n_origem, ps += n_saida) {
            if (cores == 0) {
                // Alpha alone: 255 where the page paints.
                ps[0] = static_cast<unsigned char>(255 - po[0]);
                continue;
            }
            // Samples with alpha are premultiplied; the mask scales colour and coverage alike.
            const int a = alfa ? po[cores] : 255;
            const int m = cobertura.empty() ? 255 : cobertura[std::size_t(y) * w + x];
            const int fundo = 255 - (a * m + 127) / 255;
            for (int c = 0; c < n_saida; ++c) {
                const int v = (po[c] * m + 127) / 255 + fundo;
                ps[c] = static_cast<unsigned char>(std::min(v, 255));
            }
        }
    }

    fz_pixmap* p = saida.get();
    Buffer png(ctx, chamar(ctx, [=] {
                   return fz_new_buffer_from_pixmap_as_png(ctx, p, fz_default_color_params);
               }));
    return copiar(ctx, png);
}

}  // namespace

ImagensDaPagina imagens_da_pagina_pdf(fz_context* ctx, pdf_page* pagina) {
    if (pagina == nullptr) return {};
    pdf_obj* obj = pagina->obj;
    pdf_obj* recursos = chamar(ctx, [=] { return pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources)); });
    Caminhada c{ctx, {}, {}, {}};
    // The page's own forms first, in the order they have always been listed; then what
    // patterns, soft masks, Type 3 glyphs and annotations draw.
    if (recursos != nullptr) visitar(c, recursos);
    // A container MuPDF cannot read ends this part of the walk, keeping what it found: the
    // page's own images were listed this way before it existed, and a broken font or
    // annotation must not cost them.
    try {
        if (recursos != nullptr) entrar_nos_recipientes(c, 0);
        for (const Recipiente& r : aparencias(ctx, obj)) {
            if (r.num > 0 && !c.lidos.insert(r.num).second) continue;
            const std::size_t desde = c.recursos_lidos.size();
            visitar(c, r.recursos);
            entrar_nos_recipientes(c, desde);
        }
    } catch (const ErroMuPDF& e) {
        if (e.codigo() == FZ_ERROR_MEMORY) throw;
    }
    c.saida.recursos = std::move(c.recursos_lidos);
    return c.saida;
}

ImagensDaPagina listar_imagens_da_pagina(const Documento& doc, const Pagina& pagina) {
    if (doc.como_pdf() == nullptr) return {};
    fz_context* ctx = doc.ctx();
    fz_page* fzp = pagina.get();
    pdf_page* pp = chamar(ctx, [=] { return pdf_page_from_fz_page(ctx, fzp); });
    return imagens_da_pagina_pdf(ctx, pp);
}

std::vector<int> listar_imagens(const Documento& doc, const Pagina& pagina) {
    return listar_imagens_da_pagina(doc, pagina).xrefs;
}

void verificar_pixels_da_imagem(std::int64_t largura, std::int64_t altura) {
    if (largura <= 0 || altura <= 0) return;
    if (std::uint64_t(largura) * std::uint64_t(altura) <= MAXIMO_PIXELS_IMAGEM) return;
    throw ErroMemoria("A imagem tem " + std::to_string(largura) + " × " + std::to_string(altura) +
                      " pixels, mais do que o programa consegue processar (o limite é de " +
                      std::to_string(MAXIMO_PIXELS_IMAGEM) + " pixels).");
}

std::optional<TamanhoPixels> tamanho_declarado(const std::vector<unsigned char>& arquivo) {
    const unsigned char* p = arquivo.data();
    const std::size_t n = arquivo.size();
    if (const auto q = quadro_do_jpeg(p, n)) return TamanhoPixels{q->largura, q->altura};
    static constexpr unsigned char PNG[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature, then IHDR first: length, type, width, height.
    if (n >= 24 && std::equal(std::begin(PNG), std::end(PNG), p) && std::equal(p + 12, p + 16, "IHDR")) {
        const std::uint32_t w = be32(p + 16), h = be32(p + 20);
        if (w <= 0x7FFFFFFF && h <= 0x7FFFFFFF) return TamanhoPixels{int(w), int(h)};
    }
    return std::nullopt;
}

std::optional<std::vector<unsigned char>> extrair_imagem(const Documento& doc, int xref) {
    pdf_document* pdf = doc.como_pdf();
    if (pdf == nullptr || xref <= 0) return std::nullopt;
    fz_context* ctx = doc.ctx();

    const bool e_fluxo = chamar(ctx, [=] {
        return xref < pdf_xref_len(ctx, pdf) && pdf_obj_num_is_stream(ctx, pdf, xref);
    });
    if (!e_fluxo) return std::nullopt;
    Objeto ref(ctx, chamar(ctx, [=] { return pdf_new_indirect(ctx, pdf, xref, 0); }));
    pdf_obj* r = ref.get();
    const bool e_imagem = chamar(ctx, [=] {
        return pdf_name_eq(ctx, pdf_dict_get(ctx, r, PDF_NAME(Subtype)), PDF_NAME(Image)) != 0;
    });
    if (!e_imagem) return std::nullopt;

    const Dicionario d = chamar(ctx, [=] {
        Dicionario res{0, 0, 0, 0};
        pdf_obj* filtro = pdf_dict_get(ctx, r, PDF_NAME(Filter));
        if (pdf_is_array(ctx, filtro) && pdf_array_len(ctx, filtro) == 1)
            filtro = pdf_array_get(ctx, filtro, 0);
        res.largura = pdf_dict_get_int(ctx, r, PDF_NAME(Width));
        res.altura = pdf_dict_get_int(ctx, r, PDF_NAME(Height));
        res.dct_sozinho =
            pdf_name_eq(ctx, filtro, PDF_NAME(DCTDecode)) || pdf_name_eq(ctx, filtro, PDF_NAME(DCT));
        pdf_obj* parametros = pdf_dict_get(ctx, r, PDF_NAME(DecodeParms));
        if (pdf_is_array(ctx, parametros)) parametros = pdf_array_get(ctx, parametros, 0);
        res.tem_ajustes = pdf_dict_get(ctx, r, PDF_NAME(Decode)) != nullptr ||
                          pdf_dict_get(ctx, r, PDF_NAME(SMask)) != nullptr ||
                          pdf_dict_get(ctx, r, PDF_NAME(Mask)) != nullptr ||
                          pdf_dict_get(ctx, r, PDF_NAME(SMaskInData)) != nullptr ||
                          pdf_dict_get_bool(ctx, r, PDF_NAME(ImageMask)) ||
                          pdf_dict_get(ctx, parametros, PDF_NAME(ColorTransform)) != nullptr;
        return res;
    });

    // Refused before MuPDF allocates its pixels (OpenCV would refuse it after, in English).
    verificar_pixels_da_imagem(d.largura, d.altura);
    // Its colour space and masks may hold functions MuPDF cannot survive.
    doc.sanear(r);
    Imagem img(ctx, chamar(ctx, [=] { return pdf_load_image(ctx, pdf, r); }));
    fz_image* im = img.get();

    if (d.dct_sozinho && !d.tem_ajustes && !im->imagemask && im->mask == nullptr &&
        ((im->n == 1 && fz_colorspace_is_gray(ctx, im->colorspace)) ||
         (im->n == 3 && fz_colorspace_is_rgb(ctx, im->colorspace)))) {
        Buffer cru(ctx, chamar(ctx, [=] { return pdf_load_raw_stream_number(ctx, pdf, xref); }));
        std::vector<unsigned char> jpeg = copiar(ctx, cru);
        // Bytes that are not a JPEG go as they are, and the reader refuses them; a JPEG whose
        // own components disagree with the dictionary is left to MuPDF.
        const auto quadro = quadro_do_jpeg(jpeg.data(), jpeg.size());
        if (!quadro) return jpeg;
        verificar_pixels_da_imagem(quadro->largura, quadro->altura);
        if (quadro->componentes == im->n) return jpeg;
    }
    // What MuPDF decoded (a JPEG 2000 carries its own size).
    verificar_pixels_da_imagem(im->w, im->h);
    return png_de(ctx, im);
}

}  // namespace extrator::pdf

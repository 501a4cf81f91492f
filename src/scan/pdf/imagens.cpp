#include "scan/pdf/imagens.hpp"

#include <algorithm>
#include <cstdint>

namespace extrator::pdf {

namespace {

enum class Tipo { outro, imagem, formulario };

struct Entrada {
    Tipo tipo;
    int num;
    pdf_obj* recursos;
};

void visitar(fz_context* ctx, pdf_obj* recursos, std::vector<int>& caminho,
             std::vector<int>& saida) {
    pdf_obj* xobjetos = chamar(ctx, [=] { return pdf_dict_get(ctx, recursos, PDF_NAME(XObject)); });
    const int n = chamar(ctx, [=] { return pdf_dict_len(ctx, xobjetos); });
    for (int i = 0; i < n; ++i) {
        const Entrada e = chamar(ctx, [=] {
            Entrada r{Tipo::outro, 0, nullptr};
            pdf_obj* val = pdf_dict_get_val(ctx, xobjetos, i);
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
        if (e.tipo == Tipo::imagem && e.num > 0) {
            saida.push_back(e.num);
        } else if (e.tipo == Tipo::formulario && e.recursos != nullptr) {
            if (std::find(caminho.begin(), caminho.end(), e.num) != caminho.end()) continue;
            caminho.push_back(e.num);
            visitar(ctx, e.recursos, caminho, saida);
            caminho.pop_back();
        }
    }
}

// Component count in a JPEG's frame header, or 0 when none is found.
int componentes_do_jpeg(const unsigned char* p, std::size_t n) {
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return 0;
    std::size_t i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF) return 0;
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
        if (sof) return i + 9 < n ? p[i + 9] : 0;
        if (marca == 0xD9 || marca == 0xDA) return 0;
        i += 2 + tamanho;
    }
    return 0;
}

struct Dicionario {
    int dct_sozinho;   // the only filter is DCTDecode
    int tem_ajustes;   // Decode, SMask, Mask, ImageMask, SMaskInData or ColorTransform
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

// The coverage a mask image gives each pixel of a w × h image (255 paints fully). A soft mask
// decodes to grey coverage and a stencil mask to an alpha-only pixmap; either way the one
// sample is the coverage. Masks of another size are sampled at the nearest pixel.
std::vector<unsigned char> cobertura_da_mascara(fz_context* ctx, fz_image* mascara, int w, int h) {
    Pixmap m = pixmap_da_imagem(ctx, mascara);
    if (!mascara->imagemask) m = em_cinza_ou_rgb(ctx, std::move(m));
    const int mw = m.largura(), mh = m.altura(), mn = m.componentes();
    const std::ptrdiff_t passo = m.stride();
    const unsigned char* s = m.amostras();
    std::vector<unsigned char> cobertura(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const int my = int((std::int64_t(y) * mh) / h);
        for (int x = 0; x < w; ++x) {
            const int mx = int((std::int64_t(x) * mw) / w);
            const unsigned char* px = s + my * passo + std::ptrdiff_t(mx) * mn;
            // A grey mask with alpha (unusual) counts as grey over black.
            cobertura[std::size_t(y) * w + x] = px[0];
        }
    }
    return cobertura;
}

std::vector<unsigned char> png_de(fz_context* ctx, fz_image* img) {
    Pixmap origem = pixmap_da_imagem(ctx, img);
    const int w = origem.largura(), h = origem.altura();
    const bool estencil = img->imagemask;
    if (!estencil) origem = em_cinza_ou_rgb(ctx, std::move(origem));

    const bool cinza = estencil || fz_colorspace_is_gray(ctx, fz_pixmap_colorspace(ctx, origem.get()));
    fz_colorspace* cs_saida = cinza ? fz_device_gray(ctx) : fz_device_rgb(ctx);
    Pixmap saida(ctx, chamar(ctx, [=] { return fz_new_pixmap(ctx, cs_saida, w, h, nullptr, 0); }));

    std::vector<unsigned char> cobertura;
    if (!estencil && img->mask != nullptr) cobertura = cobertura_da_mascara(ctx, img->mask, w, h);

    const int n_origem = origem.componentes();
    const int cores = estencil ? 0 : n_origem - (origem.tem_alpha() ? 1 : 0);
    const int n_saida = saida.componentes();
    const std::ptrdiff_t passo_origem = origem.stride(), passo_saida = saida.stride();
    const unsigned char* so = origem.amostras();
    unsigned char* ss = saida.amostras();
    for (int y = 0; y < h; ++y) {
        const unsigned char* po = so + y * passo_origem;
        unsigned char* ps = ss + y * passo_saida;
        for (int x = 0; x < w; ++x, po += n_origem, ps += n_saida) {
            if (estencil) {
                // The stencil's pixmap is alpha-only: 255 where the page paints.
                ps[0] = static_cast<unsigned char>(255 - po[0]);
                continue;
            }
            // Samples with alpha are premultiplied; the mask scales colour and coverage alike.
            const int a = origem.tem_alpha() ? po[cores] : 255;
            const int m = cobertura.empty() ? 255 : cobertura[std::size_t(y) * w + x];
            const int fundo = 255 - (a * m + 127) / 255;
            for (int c = 0; c < n_saida; ++c) {
                const int v = (po[std::min(c, cores - 1)] * m + 127) / 255 + fundo;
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

std::vector<int> listar_imagens(const Documento& doc, const Pagina& pagina) {
    std::vector<int> saida;
    if (doc.como_pdf() == nullptr) return saida;
    fz_context* ctx = doc.ctx();
    fz_page* fzp = pagina.get();
    pdf_obj* recursos = chamar(ctx, [=]() -> pdf_obj* {
        pdf_page* pp = pdf_page_from_fz_page(ctx, fzp);
        if (pp == nullptr) return nullptr;
        return pdf_dict_get_inheritable(ctx, pp->obj, PDF_NAME(Resources));
    });
    if (recursos == nullptr) return saida;
    std::vector<int> caminho;
    visitar(ctx, recursos, caminho, saida);
    return saida;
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
        Dicionario res{0, 0};
        pdf_obj* filtro = pdf_dict_get(ctx, r, PDF_NAME(Filter));
        if (pdf_is_array(ctx, filtro) && pdf_array_len(ctx, filtro) == 1)
            filtro = pdf_array_get(ctx, filtro, 0);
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

    Imagem img(ctx, chamar(ctx, [=] { return pdf_load_image(ctx, pdf, r); }));
    fz_image* im = img.get();

    if (d.dct_sozinho && !d.tem_ajustes && !im->imagemask && im->mask == nullptr &&
        ((im->n == 1 && fz_colorspace_is_gray(ctx, im->colorspace)) ||
         (im->n == 3 && fz_colorspace_is_rgb(ctx, im->colorspace)))) {
        Buffer cru(ctx, chamar(ctx, [=] { return pdf_load_raw_stream_number(ctx, pdf, xref); }));
        std::vector<unsigned char> jpeg = copiar(ctx, cru);
        // Bytes that are not a JPEG go as they are, and the reader refuses them; a JPEG whose
        // own components disagree with the dictionary is left to MuPDF.
        const int n = componentes_do_jpeg(jpeg.data(), jpeg.size());
        if (n == 0 || n == im->n) return jpeg;
    }
    return png_de(ctx, im);
}

}  // namespace extrator::pdf

#include "motor/paralelo/ajudantes_opencv.hpp"

#if __has_include(<opencv2/core/detail/shared_parts.hpp>)
#include <opencv2/core/detail/shared_parts.hpp>
#endif

#include <algorithm>
#include <vector>

namespace extrator {

#ifdef OPENCV_SHARED_PARTS

namespace {

class OfertaOpenCV final : public Agenda::Oferta {
public:
    explicit OfertaOpenCV(cv::detail::SharedParts& partes) : partes_(partes) {}
    bool ajudar() override { return partes_.helpOnce(); }
    bool resta_parte() const override { return partes_.partsLeft(); }
    std::uint64_t bytes_por_ajudante() const override { return partes_.bytesPerHelper(); }
    const cv::detail::SharedParts& partes() const { return partes_; }

private:
    cv::detail::SharedParts& partes_;
};

} // namespace

class AjudantesOpenCV::Impl final : public cv::detail::PartsHelpers {
public:
    Impl(Agenda& agenda, int trabalhador)
        : agenda_(agenda), trabalhador_(trabalhador), anteriores_(cv::detail::getThreadPartsHelpers()) {
        cv::detail::setThreadPartsHelpers(this);
    }
    ~Impl() override { cv::detail::setThreadPartsHelpers(anteriores_); }

    void offer(cv::detail::SharedParts& partes) override {
        ofertas_.push_back(std::make_unique<OfertaOpenCV>(partes));
        try {
            agenda_.oferecer(*ofertas_.back(), trabalhador_);
        } catch (...) {
            // Not offered: left in the list, it would be taken for a later offer of parts
            // made at the same address, whose withdrawal would then leave that one behind.
            ofertas_.pop_back();
            throw;
        }
    }

    void withdraw(cv::detail::SharedParts& partes) override {
        const auto o = std::find_if(ofertas_.begin(), ofertas_.end(),
                                    [&](const auto& oferta) { return &oferta->partes() == &partes; });
        if (o == ofertas_.end())
            return;
        agenda_.retirar(**o);
        ofertas_.erase(o);
    }

private:
    Agenda& agenda_;
    const int trabalhador_;
    cv::detail::PartsHelpers* const anteriores_;
    // Offers now open: a call may offer while a call it makes offers too.
    std::vector<std::unique_ptr<OfertaOpenCV>> ofertas_;
};

AjudantesOpenCV::AjudantesOpenCV(Agenda& agenda, int trabalhador)
    : impl_(std::make_unique<Impl>(agenda, trabalhador)) {}

#else

class AjudantesOpenCV::Impl {};

AjudantesOpenCV::AjudantesOpenCV(Agenda&, int) {}

#endif

AjudantesOpenCV::~AjudantesOpenCV() = default;

} // namespace extrator

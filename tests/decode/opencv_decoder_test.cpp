#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

// The OpenCV we build against must really decode: an encoder image read back.
TEST(OpenCV, QrDetectorDecodesAnEncodedCode) {
    cv::Mat qr;
    cv::QRCodeEncoder::create()->encode("decodificador presente", qr);
    ASSERT_FALSE(qr.empty());
    cv::Mat big;
    cv::resize(qr, big, {}, 8, 8, cv::INTER_NEAREST);
    cv::copyMakeBorder(big, big, 32, 32, 32, 32, cv::BORDER_CONSTANT, 255);
    EXPECT_EQ(cv::QRCodeDetector().detectAndDecode(big), "decodificador presente");
}

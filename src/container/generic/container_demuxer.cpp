/*
 * Forwards each call to whichever reader the constructor placed in the variant, and wraps that
 * reader's errors in the shared error type. Nothing is buffered or interpreted here, so packets,
 * streams and the stopped state are the reader's own. Key handling exists only for the MP4 reader.
 */
#include "container/generic/container_demuxer.hpp"

#include <utility>

namespace tavrinel::container::generic {

namespace {

// Overloading on the error type lets the generic lambdas below call one name for both readers.
ContainerDemuxError wrapped(isobmff::IsoBmffReadError error) { return ContainerDemuxError::mp4(error); }
ContainerDemuxError wrapped(const webm::WebMDemuxError& error) { return ContainerDemuxError::webm(error); }

}  // namespace

// The chosen reader is built directly inside the variant, and no method here replaces it later.
ContainerDemuxer::ContainerDemuxer(ContainerFormat format)
    : reader_(format == ContainerFormat::Mp4
                  ? decltype(reader_)(std::in_place_type<isobmff::IsoBmffDemuxer>)
                  : decltype(reader_)(std::in_place_type<webm::WebMDemuxer>)) {}

ContainerFormat ContainerDemuxer::format() const {
    return std::holds_alternative<isobmff::IsoBmffDemuxer>(reader_) ? ContainerFormat::Mp4
                                                                    : ContainerFormat::WebM;
}

Status<ContainerDemuxer::Error> ContainerDemuxer::push_bytes(std::span<const std::uint8_t> data) {
    return std::visit(
        [&](auto& reader) -> Status<Error> {
            const auto pushed = reader.push_bytes(data);
            if (!pushed) return Err(wrapped(pushed.error()));
            return {};
        },
        reader_);
}

Result<std::optional<MediaPacket>, ContainerDemuxer::Error> ContainerDemuxer::poll_packet() {
    // std::visit needs the same return type for both readers, so the lambda spells it out.
    return std::visit(
        [](auto& reader) -> Result<std::optional<MediaPacket>, Error> {
            auto polled = reader.poll_packet();
            if (!polled) return Err(wrapped(polled.error()));
            return std::move(polled.value());
        },
        reader_);
}

const std::vector<StreamInfo>& ContainerDemuxer::streams() const {
    // Without the explicit reference return type the lambda would return a copy, and this method
    // would hand out a reference to a destroyed temporary.
    return std::visit([](const auto& reader) -> const std::vector<StreamInfo>& { return reader.streams(); }, reader_);
}

bool ContainerDemuxer::stopped() const {
    return std::visit([](const auto& reader) { return reader.stopped(); }, reader_);
}

bool ContainerDemuxer::set_decryption_key(std::span<const std::uint8_t, 16> key) {
    auto* mp4 = std::get_if<isobmff::IsoBmffDemuxer>(&reader_);
    if (mp4 == nullptr) return false;
    mp4->set_decryption_key(key);
    return true;
}

bool ContainerDemuxer::clear_decryption_key() {
    auto* mp4 = std::get_if<isobmff::IsoBmffDemuxer>(&reader_);
    if (mp4 == nullptr) return false;
    mp4->clear_decryption_key();
    return true;
}

}  // namespace tavrinel::container::generic

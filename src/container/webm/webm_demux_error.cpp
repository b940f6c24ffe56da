/*
 * Turns the demuxer's error kind into its message text; a value outside the enum ends in
 * raise_fault.
 */
#include "container/webm/webm_demux_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::webm {

std::string WebMDemuxError::message() const {
    switch (kind_) {
        case Kind::InputFull: return "WebM reader input is full: poll packets before pushing more";
    }
    raise_fault("WebMDemuxError outside its kinds");
}

}  // namespace tavrinel::container::webm

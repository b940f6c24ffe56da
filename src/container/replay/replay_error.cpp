/*
 * Builds the text of a replay ring refusal from the stream id and whichever numbers its kind
 * carries.
 */
#include "container/replay/replay_error.hpp"

#include "core/fault.hpp"

namespace tavrinel::container::replay {

std::string ReplayError::message() const {
    const std::string stream = "stream " + std::to_string(stream_id_);
    switch (kind_) {
        case Kind::NotAdded: return stream + " was not added to the replay ring";
        case Kind::AlreadyAdded: return stream + " is already in the replay ring";
        case Kind::DegenerateTimebase:
            return stream + " has a degenerate timebase " + std::to_string(num_) + "/" +
                   std::to_string(den_);
        case Kind::DtsOutOfOrder:
            return stream + ": dts " + std::to_string(dts_) + " after " + std::to_string(newest_) +
                   "; packets must arrive in decode order";
    }
    // The switch has no default and every enumerator returns, so only a kind_ value outside the
    // enum gets here.
    raise_fault("ReplayError outside its kinds");
}

}  // namespace tavrinel::container::replay

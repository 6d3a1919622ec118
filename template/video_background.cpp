/*
 * Looks the component up by name; another type gives null.
 */
#include "template/video_background.hpp"

#include "app/named_peer.hpp"

namespace tavo {

VideoBackground* VideoBackground::find() {
    return dynamic_cast<VideoBackground*>(NamedPeer("Tavo.SelectVideo").component());
}

}  // namespace tavo

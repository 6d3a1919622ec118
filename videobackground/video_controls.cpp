/*
 * Looks the controller up on each call; a failed cast gives null.
 */
#include "videobackground/video_controls.hpp"

#include "app/named_peer.hpp"

namespace tavo {

VideoControls* VideoControls::find() {
    return dynamic_cast<VideoControls*>(NamedPeer("SettingController").component());
}

}  // namespace tavo

#pragma once
// The slideshow's loader in the preview: loads the user's photos one after another into the
// photo list, opens the theme archive and places its theme under "PhotoslideshowTheme", picks
// the variant, starts the theme's music, and shows and hides the loading panel and the host's
// footer around each step.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/task.hpp"
#include "platform/visuals/ui_components.hpp"

namespace tavo {

class LoadSlideshow : public Behaviour<LoadSlideshow> {
  public:
    static constexpr std::string_view type_name = "Quillon.LoadSlideshow";
    static inline Ref<LoadSlideshow> instance;
    // Photos are decoded no larger than needed to cover a slot of this many pixels square (the
    // themes' largest photo slot at 720; the backdrop is a dimmed, full-frame copy).
    static constexpr int largest_slot = 600;

    std::vector<std::string> themeVal;
    Ref<Text> _ImageLoadingText;
    int ImageCounter = 0;
    bool ISLoadingTemplate = false;
    bool AllImageLoadingDone = false;
    int TotalNoOfImagePath = 0;
    bool isImageReselect = false;

    static void describe(Describer<LoadSlideshow>& d);
    void Start() override;
    void OnDestroy() override;

    // Host messages.
    void ChangeImages(const std::string& ImageData);
    void reselectImage(const std::string& imgpath);
    void LoadImageBack(const std::string& path);
    void LoadThemeFromStorage(const std::string& path);
    void ChangeTheme(const std::string& path);
    void ThemeLoad(const std::string& ignored = {});
    void changeThemeOriantaionAndColor(const std::string& themeno);
    void soundButtonManage(const std::string& shown);
    void GridsoundButtonManage(const std::string& shown);
    void GridOrSlideshow(const std::string& kind);

    // The scene's controls.
    void BlackToWhite();
    void ResetSoundClick();

    // Used by the theme texts and the music around their own steps.
    void loaderEnable();
    void LoaderDisable();
    void updateList();

    // "Image Loading : 01/03".
    static std::string loading_text(int loaded, int total);

  private:
    void start_batch(const std::string& payload, bool reselect);
    void load_next_photo();
    Task LoadMultiPhotoFromSdcard(std::string imgPath);
    Task load_theme_when_photos_are_in(std::string payload);
    Task loadThemeFromStorage();
    Task change_theme_after_a_moment();
    Task clean_memory_next_frame();
    // Opens themeVal[0] and takes the template themeVal[1]; null (logged) on failure.
    Task open_theme(Object** theme_template, bool* opened);
    void show_theme(Object* theme_template);
    void select_variant_of_orientation();
    void hide_reset_buttons();
    void play_music();
    bool has_story_theme() const;
    void set_preview_aspect(const char* size_code);
    // The preview's projections at the control canvas's width.
    void size_projections();
};

}  // namespace tavo

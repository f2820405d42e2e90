// The widgets that edit one option of a mod feature or package, the author line with its
// links, the one link widget of the mod screens and the search test over a package.
#pragma once

#include <cstddef>
#include <vector>

#include "launcher/launcher_c_api.h"

struct LauncherModel;
struct LauncherTheme;

// Draws the option of a feature; a finished change goes to the provider's
// feature_set_option (never for a disabled option), then the BIOS status is refreshed.
void draw_mod_feature_option(LauncherModel* m, const OstrelLauncherCModFeature* feature,
                             const OstrelLauncherCModOption* option);
// True when the value buffer (size bytes) received a finished edit: the text field lost
// focus after an edit. All text options share one edit buffer.
bool draw_mod_text_option(const OstrelLauncherCModOption* option, char* value, size_t size);
// True when the value buffer received a finished edit, clamped into the option's range and
// snapped down onto its step grid from the minimum.
bool draw_mod_integer_option(const OstrelLauncherCModOption* option, char* value, size_t size);
// True for an empty search, else whether it occurs (ASCII case-folded) in the package's name,
// id, author text and description.
bool mod_text_matches(const char* search, const OstrelLauncherCModPackage* package);
// "by: " and the author text, with every occurrence of a link's name drawn as its link.
void draw_linkified_mod_author(const char* author, const OstrelLauncherCModAuthorLink* links, int count,
                               const LauncherTheme* t);

// The author text cut into runs: plain text (link -1) and occurrences of link names, in text
// order; at each place the earliest-starting name wins, the lower link index on a tie.
struct ModAuthorPiece {
    size_t begin, end;
    int link;
};
std::vector<ModAuthorPiece> mod_author_pieces(const char* author, const OstrelLauncherCModAuthorLink* links, int count);

// Whether a link of a mod package may be handed to the desktop: http:// and https:// only,
// since a package's own file: or custom-scheme URL would run whatever the desktop maps to it.
bool mod_link_url_openable(const char* url);
// A link: the label in the theme's highlight, underlined with a hand cursor on hover; a
// click hands the URL to the opener. A URL that may not be opened is drawn as plain text.
// True when the URL was handed over.
bool draw_mod_link(const char* label, const char* url, const LauncherTheme* t);
// The opener links use (the platform's URL opener unless replaced; null puts it back).
using ModLinkOpener = bool (*)(const char* url);
void mod_link_set_opener(ModLinkOpener opener);

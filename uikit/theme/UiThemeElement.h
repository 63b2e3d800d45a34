// Theme elements draw the named parts of a kind of control in a state, with
// the images that markup gives or with a built-in look.
#pragma once

#include "UiAttributes.h"
#include "UiNode.h"
#include "UiThemeResources.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kinovane {

class CUiRoot;

enum eUiSizeMode : int {
    uiSizeActual = 0,
    uiSizeStretch = 1,
    uiSizeBestFit = 2,
    uiSizeBestFitStretch = 3,
    uiSizeTile = 4,
};

enum eUiAlign : int {
    uiAlignCenter = 0,
    uiAlignTopLeft,
    uiAlignTopCenter,
    uiAlignTopRight,
    uiAlignRightCenter,
    uiAlignBottomRight,
    uiAlignBottomCenter,
    uiAlignBottomLeft,
    uiAlignLeftCenter,
};

extern const UiEnumName kUiSizeModeNames[5];
extern const UiEnumName kUiAlignNames[9];

// State tables of the parts.
extern const std::span<const UiEnumName> kUiSingleStates;
extern const std::span<const UiEnumName> kUiButtonStates;
extern const std::span<const UiEnumName> kUiArrowStates;
extern const std::span<const UiEnumName> kUiCheckStates;
extern const std::span<const UiEnumName> kUiEdgeStates;
extern const std::span<const UiEnumName> kUiCaptionStates;
extern const std::span<const UiEnumName> kUiTreeItemStates;
extern const std::span<const UiEnumName> kUiGlyphStates;

inline constexpr int kUiMaxPartStates = 16;

// Fits an image into `target` by size mode and alignment; the margins take
// the fill colour when one is given. Answers the drawn rectangle.
RECT UiFitImage(IScreenObject* screen, IUiImage* image, int align, int sizeMode, std::optional<UiColor> fill,
                const RECT& target);

// A named part of a theme element, with one image name per state.
class CUiThemePart : public CUiNode {
public:
    // `colors` name the colour attributes of the part with their defaults.
    struct ColorSpec {
        const char* name;
        UiColor initial;
    };
    CUiThemePart(std::span<const UiEnumName> states, int sizeMode, std::span<const ColorSpec> colors = {});

    // Colour names, "size", "align", or a state name (the name of that state's
    // image, looked up by ResolveImages); 1 for anything else.
    int SetAttribute(const char* name, const char* text) override;
    int GetAttribute(const char* name, char* buffer, std::size_t size) override;

    // Takes one root reference for each named state image not yet resolved; an
    // unknown name leaves the state without an image.
    virtual void ResolveImages(CUiRoot* root);
    // Gives every held image back to the root, including one put in with
    // SetStateImage (which took no reference of its own).
    virtual void ReleaseImages(CUiRoot* root);
    // Null for a state the part does not have or one without an image.
    virtual IUiImage* GetStateImage(int state);
    // Draws the state's image, or the built-in look without one.
    // 0 when drawn; with an image, that image is left selected in the screen.
    virtual int Draw(IScreenObject* screen, int state, const RECT& rect);
    // The built-in look; the base part has none and answers 1.
    virtual int DrawDefault(IScreenObject* screen, int state, const RECT& rect);
    virtual std::span<const UiEnumName> GetStateNames() { return states_; }
    // The colour passed to image fitting as fill; none for most parts.
    virtual std::optional<UiColor> FillColor() { return std::nullopt; }

    // `index` in the order of the part's ColorSpec list; not checked.
    UiColor Color(std::size_t index) const { return colors_[index].value; }
    int GetSizeMode() const { return size_.value; }
    int GetAlign() const { return align_.value; }
    // For suppliers of pictures and tests: sets a state's image directly.
    // Does not add a reference nor release the image it replaces; states outside
    // 0..15 are ignored.
    void SetStateImage(int state, CUiImageResource* image);

protected:
    std::span<const UiEnumName> states_;
    std::array<std::string, kUiMaxPartStates> imageNames_;
    std::array<CUiImageResource*, kUiMaxPartStates> images_{};
    CUiEnumValue size_;
    CUiEnumValue align_;
    std::vector<const char*> colorNames_;
    std::vector<CUiColorValue> colors_;
};

// Fills with "color"; images are fitted with that colour around them.
class CUiColorPart : public CUiThemePart {
public:
    CUiColorPart(UiColor color, int sizeMode = uiSizeStretch);
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
    std::optional<UiColor> FillColor() override { return Color(0); }
};

// The button face: a raised edge (sunken while pressed) and a state colour.
class CUiButtonPart : public CUiThemePart {
public:
    CUiButtonPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// The check-box box: a sunken square, crossed in the checked states.
class CUiCheckPart : public CUiThemePart {
public:
    CUiCheckPart() : CUiThemePart(kUiCheckStates, uiSizeStretch) {}
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// The radio-button circle, with a dot in the checked states.
class CUiRadioPart : public CUiThemePart {
public:
    CUiRadioPart() : CUiThemePart(kUiCheckStates, uiSizeStretch) {}
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// The caption strip of a window: active or inactive colour.
class CUiCaptionPart : public CUiThemePart {
public:
    CUiCaptionPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// A tree item's face: hot and selected, selected without focus, or plain.
class CUiTreeItemPart : public CUiThemePart {
public:
    CUiTreeItemPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// The expand glyph of a tree item: a framed plus (closed) or minus (opened).
class CUiTreeGlyphPart : public CUiThemePart {
public:
    CUiTreeGlyphPart();
    int DrawDefault(IScreenObject* screen, int state, const RECT& rect) override;
};

// A theme element: a node whose children are its parts by name, a counted
// resource of the root, and the drawing face that screens hold. It owns and
// deletes its parts; screens hold it without a reference.
class CUiThemeElement : public CUiNode, public CUiResourceCount, public IUiThemeFace {
public:
    struct PartEntry {
        const char* name;
        CUiThemePart* part;
    };
    ~CUiThemeElement() override;

    // Markup configures the existing parts in place: a part's name answers the
    // part (owned by the element), any other tag null.
    CUiNode* CreateChild(const char* tag) override;

    std::span<const PartEntry> GetParts() const { return parts_; }
    // Null for an index out of range.
    CUiThemePart* GetPart(int index) const;
    void ResolveImages(CUiRoot* root);
    void ReleaseImages(CUiRoot* root);

    IUiImage* GetPartImage(int part, int state) override;
    // 1 for an unknown part, a null screen or a null rectangle.
    int DrawPart(IScreenObject* screen, int part, int state, const RECT* rect) override;

protected:
    CUiThemeElement() = default;
    void AddPart(const char* name, CUiThemePart* part) { parts_.push_back({name, part}); }

private:
    std::vector<PartEntry> parts_;
};

// Creates a theme element by markup tag (case-insensitive), or null; the
// caller owns it.
CUiThemeElement* CreateUiThemeByTag(const char* tag);
// The default theme element of a theme index, or null for an index whose
// control the toolkit does not build.
CUiThemeElement* CreateUiDefaultTheme(int index);

} // namespace kinovane

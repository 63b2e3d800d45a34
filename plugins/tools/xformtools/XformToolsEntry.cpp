// The library's entry and exports: the 36 transform tools in the tool box's
// order, 21 of them also by identifier text, and the tools each widget
// gathers.
#include "CombinedTools.h"
#include "WidgetTool.h"
#include "XformTools.h"

#include "ToolPrompter.h"

namespace kinovane::xformtools {
namespace {

// The maps below list these ids under "Constraints". DISPIDs are the numbers by which IDispatch
// clients address members, so the values have to equal those the tool interfaces declare; changing
// one here would file a different property under the category, and the compiler would not notice.
constexpr DISPID kLocks[] = {100, 101, 102};
// Listed under "User Point", and only by the maps of tools that have an origin list. The ids start
// at 200, clear of the 100 to 102 in kLocks, so no id falls into two categories of the same map.
constexpr DISPID kUserPoint[] = {200, 201, 202};

// String resources of the category names.
enum : UINT {
    // These numbers must match the string table in the library's resources. The enum is unscoped
    // with UINT beneath it, so a value passes without a cast as the UINT argument of the map
    // templates below, while the separate names keep the tables readable.
    kTextMoveObject = 102,
    kTextRotateObject = 103,
    kTextScaleObject = 104,
    kTextRotateObjectLocal = 105,
    kTextMoving = 180,
    kTextScaling = 181,
    kTextMoveMeshKey = 182,
    kTextRotation = 183,
    kTextScaleMeshKey = 184,
    kTextRotateMeshKey = 185,
    kTextUserPoint = 186,
    kTextScaleAll = 195,
    kTextScaleAllMeshKey = 196,
    kTextRotateAll = 227,
    kTextMoveAll = 228,
    kTextConstraints = 229,
    kTextRotateAllMeshKey = 230,
    kTextMoveAllMeshKey = 231,
};

// The categories that Windows predefines for property browsers have negative PROPCAT values, so
// positive ones such as this are free for a library's own use. Within one map the ids must differ:
// 31900 and 32000 stay apart from the default ids, which are 300 and 31003 to 31005.
constexpr PROPCAT kConstraints = 31900;
// It has its own id next to "Constraints" because both can stand in one map, as in the one for
// "Rotate Object": 31900, then 32000, then 300.
constexpr PROPCAT kUserPointCategory = 32000;

// The maps of "Constraints", optionally "User Point", and the default category.
template <PROPCAT id, UINT name>
constexpr ToolCategory kMapOf[] = {{kConstraints, kTextConstraints, false, kLocks}, {id, name, true, {}}};
// Each distinct pair of arguments makes one array with static storage, so a ToolInfo can refer to
// it for the life of the module, and tools with equal arguments share it: "Rotate" and "Rotate
// Mesh" both use <31005, kTextRotation>. The id alone does not fix the title, since 31005 also
// appears with kTextRotateAll and kTextRotateMeshKey. That causes no clash, because a tool has
// just one map.
template <PROPCAT id, UINT name>
constexpr ToolCategory kMapWithUserPointOf[] = {{kConstraints, kTextConstraints, false, kLocks},
                                                {kUserPointCategory, kTextUserPoint, false, kUserPoint},
                                                {id, name, true, {}}};

// Written out by hand because both templates put "Constraints" first, and this tool is to show a
// single category. It reuses id 31004 and the title of the ordinary scale tools, and as the only
// entry it is also the default one.
constexpr ToolCategory kScaleNormalsMap[] = {{31004, kTextScaling, true, {}}};

// Each list pairs a member's name with the kind of type it is described by, and the method that
// performs the edit comes first. The names are plain text, so they must be spelled as in the
// tool's interface; a renamed member would still compile here.
constexpr ToolDataType kMoveTypes[] = {{L"Move", kInvokeType}, {L"Key", kVirtualKeyType}};
// The three angles get the angle type where "Key" gets the virtual key type, so they are described
// as angles and not as bare numbers. The world, local, mesh, whole and normal rotations share this
// list; the mesh key rotations have their own, which adds "ApplyTo".
constexpr ToolDataType kRotateTypes[] = {{L"Rotate", kInvokeType},
                                         {L"Key", kVirtualKeyType},
                                         {L"AngleX", kAngleType},
                                         {L"AngleY", kAngleType},
                                         {L"AngleZ", kAngleType}};
constexpr ToolDataType kScaleTypes[] = {{L"Scale", kInvokeType}, {L"Key", kVirtualKeyType}};
// "CoordSpace" belongs with the coordSpace flag of a ToolInfo. "Move Object" is the one tool that
// uses this list and the one that sets the flag, so a tool that gains or loses the choice needs
// both changed together.
constexpr ToolDataType kMoveObjectTypes[] = {
    {L"Move", kInvokeType}, {L"Key", kVirtualKeyType}, {L"CoordSpace", kDropDownType}};
// "ApplyTo" belongs with the applyTo flag in the same way. The three lists that contain it serve
// the six mesh key tools, and those are the tools that set the flag.
constexpr ToolDataType kMoveKeyTypes[] = {
    {L"Move", kInvokeType}, {L"Key", kVirtualKeyType}, {L"ApplyTo", kDropDownType}};
constexpr ToolDataType kRotateKeyTypes[] = {{L"Rotate", kInvokeType}, {L"Key", kVirtualKeyType},
                                            {L"AngleX", kAngleType},  {L"AngleY", kAngleType},
                                            {L"AngleZ", kAngleType},  {L"ApplyTo", kDropDownType}};
constexpr ToolDataType kScaleKeyTypes[] = {
    {L"Scale", kInvokeType}, {L"Key", kVirtualKeyType}, {L"ApplyTo", kDropDownType}};
// The edit method here is "SetMagnitude" and its value is described as a percentage, unlike the
// other scale tools, whose lists hold just "Scale" and "Key". This is why "Scale Normals" cannot
// share kScaleTypes.
constexpr ToolDataType kScaleNormalsTypes[] = {
    {L"SetMagnitude", kInvokeType}, {L"Key", kVirtualKeyType}, {L"Magnitude", kPercentType}};

constexpr int kIconMove = 201;
constexpr int kIconRotate = 202;
constexpr int kIconScale = 203;
// The value 204 is used again below for the "Select Bone" bitmap. Windows keeps resource numbers
// apart by resource type, so an icon and a bitmap can have the same number; the two sets of
// constants are not interchangeable.
constexpr int kIconWidget = 204;
constexpr int kIconRotateLocal = 210;

constexpr wchar_t kMesh[] = L"Mesh";
constexpr wchar_t kModify[] = L"Modify";
constexpr wchar_t kNoCategory[] = L"";
// The origin list and the category map of a tool go together. Tools with kNone use a map without
// "User Point", and tools with kWithBone or kPlain use kMapWithUserPointOf. Changing one without
// the other would leave a tool with an origin choice but no category for its point, or the
// reverse.
constexpr auto kNone = OriginList::None;
constexpr auto kWithBone = OriginList::WithBone;
// The choice for the mesh key tools that rotate or scale, including their "All" forms. The other
// tools that take an origin use kWithBone.
constexpr auto kPlain = OriginList::Plain;

// name, desc, category, key, icon, categories, types, origins, applyTo, coordSpace, normalSelection, objectTool, mode
constexpr ToolInfo kRotateObject{L"Rotate Object",
                                 L"Rotates selected bones and attachements in world space.",
                                 kModify,
                                 ']',
                                 kIconRotate,
                                 kMapWithUserPointOf<300, kTextRotateObject>,
                                 kRotateTypes,
                                 kWithBone,
                                 false,
                                 false,
                                 false,
                                 true,
                                 0};
// It shares the ']' key with "Rotate Object", so a key does not identify a tool on its own. The
// local form has no origin list and therefore no "User Point" category, although its list of
// member types is the same.
constexpr ToolInfo kRotateObjectLocal{L"Rotate Object Local",
                                      L"Rotates selected bones and attachments in local space.",
                                      kModify,
                                      ']',
                                      kIconRotateLocal,
                                      kMapOf<300, kTextRotateObjectLocal>,
                                      kRotateTypes,
                                      kNone,
                                      false,
                                      false,
                                      false,
                                      true,
                                      0};
// The fields are set by position, and a run of neighbouring bools follows the origins. Here the
// second of them, coordSpace, is true, and so is the fourth, objectTool. Swapping two of these
// values still compiles, so count them against the field list above when editing.
constexpr ToolInfo kMoveObject{L"Move Object",
                               L"Moves selected bones and attachments in world space.",
                               kModify,
                               '[',
                               kIconMove,
                               kMapOf<300, kTextMoveObject>,
                               kMoveObjectTypes,
                               kNone,
                               false,
                               true,
                               false,
                               true,
                               0};
// The key is one backslash, written with its escape. It completes the set '[', ']' and '\\' that
// the four object tools use, while the mesh tools that have a key use letters.
constexpr ToolInfo kScaleObject{L"Scale Object",
                                L"Scales selected bones and attachments in world space.",
                                kModify,
                                '\\',
                                kIconScale,
                                kMapWithUserPointOf<300, kTextScaleObject>,
                                kScaleTypes,
                                kWithBone,
                                false,
                                false,
                                false,
                                true,
                                0};
// One half of this tool works on the mesh and the other on objects, as its row in kTools shows. It
// stays out of the object group all the same: objectTool is false and the category id is 31003,
// not 300. The key is 0, where "Move Mesh" and "Move Object" have keys of their own.
constexpr ToolInfo kQdMove{L"Move",
                           L"Click and drag to move the selection.",
                           kNoCategory,
                           0,
                           kIconMove,
                           kMapOf<31003, kTextMoving>,
                           kMoveTypes,
                           kNone,
                           false,
                           false,
                           false,
                           false,
                           0};
constexpr ToolInfo kMoveMesh{L"Move Mesh",
                             L"Click and drag to move the selected vertices.",
                             kMesh,
                             'm',
                             kIconMove,
                             kMapOf<31003, kTextMoving>,
                             kMoveTypes,
                             kNone,
                             false,
                             false,
                             false,
                             false,
                             0};
// The last value, mode, selects what a whole-model tool moves: 1 is the mesh, 2 the skeleton and 3
// both, so 3 is 1 and 2 combined. The three tools of this family are the same class in kTools and
// differ only in their ToolInfo, which makes mode the value that separates them.
constexpr ToolInfo kMoveAll{L"Move All",
                            L"Click and drag to move the entire mesh and skeleton.",
                            kMesh,
                            'o',
                            kIconMove,
                            kMapOf<31003, kTextMoveAll>,
                            kMoveTypes,
                            kNone,
                            false,
                            false,
                            false,
                            false,
                            3};
// It shares key 'o' and the title kTextMoveAll with "Move All" and "Move Entire Skeleton". Its
// name is used as a reference too: the list of the "Mesh All Widget" spells it out, so a rename
// has to be made in both places.
constexpr ToolInfo kMoveEntireMesh{L"Move Entire Mesh",
                                   L"Click and drag to move the entire mesh.",
                                   kMesh,
                                   'o',
                                   kIconMove,
                                   kMapOf<31003, kTextMoveAll>,
                                   kMoveTypes,
                                   kNone,
                                   false,
                                   false,
                                   false,
                                   false,
                                   1};
// Mode 2 leaves the mesh out. The "Skeleton Widget" lists this tool by name, next to the rotate
// and scale tools that also have mode 2.
constexpr ToolInfo kMoveEntireSkeleton{L"Move Entire Skeleton",
                                       L"Click and drag to move the entire skeleton.",
                                       kMesh,
                                       'o',
                                       kIconMove,
                                       kMapOf<31003, kTextMoveAll>,
                                       kMoveTypes,
                                       kNone,
                                       false,
                                       false,
                                       false,
                                       false,
                                       2};
constexpr ToolInfo kQdRotate{L"Rotate",
                             L"Click and drag to rotate the selection.",
                             kNoCategory,
                             0,
                             kIconRotate,
                             kMapWithUserPointOf<31005, kTextRotation>,
                             kRotateTypes,
                             kWithBone,
                             false,
                             false,
                             false,
                             false,
                             0};
constexpr ToolInfo kRotateMesh{L"Rotate Mesh",
                               L"Click and drag to rotate the selected vertices.",
                               kMesh,
                               'r',
                               kIconRotate,
                               kMapWithUserPointOf<31005, kTextRotation>,
                               kRotateTypes,
                               kWithBone,
                               false,
                               false,
                               false,
                               false,
                               0};
// The rotate family repeats the pattern of the move family, with modes 3, 1 and 2 and one shared
// key, here 't'. Unlike moving, rotating needs a centre, so these tools have an origin list and
// the "User Point" category.
constexpr ToolInfo kRotateAll{L"Rotate All",
                              L"Click and drag to rotate the entire mesh and skeleton.",
                              kMesh,
                              't',
                              kIconRotate,
                              kMapWithUserPointOf<31005, kTextRotateAll>,
                              kRotateTypes,
                              kWithBone,
                              false,
                              false,
                              false,
                              false,
                              3};
constexpr ToolInfo kRotateEntireMesh{L"Rotate Entire Mesh",
                                     L"Click and drag to rotate the entire mesh.",
                                     kMesh,
                                     't',
                                     kIconRotate,
                                     kMapWithUserPointOf<31005, kTextRotateAll>,
                                     kRotateTypes,
                                     kWithBone,
                                     false,
                                     false,
                                     false,
                                     false,
                                     1};
constexpr ToolInfo kRotateEntireSkeleton{L"Rotate Entire Skeleton",
                                         L"Click and drag to rotate the entire skeleton.",
                                         kMesh,
                                         't',
                                         kIconRotate,
                                         kMapWithUserPointOf<31005, kTextRotateAll>,
                                         kRotateTypes,
                                         kWithBone,
                                         false,
                                         false,
                                         false,
                                         false,
                                         2};
constexpr ToolInfo kQdScale{L"Scale",
                            L"Click and drag to scale the selection.",
                            kNoCategory,
                            0,
                            kIconScale,
                            kMapWithUserPointOf<31004, kTextScaling>,
                            kScaleTypes,
                            kWithBone,
                            false,
                            false,
                            false,
                            false,
                            0};
constexpr ToolInfo kScaleMesh{L"Scale Mesh",
                              L"Click and drag to scale the selected vertices.",
                              kMesh,
                              's',
                              kIconScale,
                              kMapWithUserPointOf<31004, kTextScaling>,
                              kScaleTypes,
                              kWithBone,
                              false,
                              false,
                              false,
                              false,
                              0};
// The scale family follows the rotate family: key 'l' for all three, modes 3, 1 and 2, and an
// origin list, since a scale also needs a fixed point.
constexpr ToolInfo kScaleAll{L"Scale All",
                             L"Click and drag to scale the entire mesh and skeleton.",
                             kMesh,
                             'l',
                             kIconScale,
                             kMapWithUserPointOf<31004, kTextScaleAll>,
                             kScaleTypes,
                             kWithBone,
                             false,
                             false,
                             false,
                             false,
                             3};
constexpr ToolInfo kScaleEntireMesh{L"Scale Entire Mesh",
                                    L"Click and drag to scale the entire mesh.",
                                    kMesh,
                                    'l',
                                    kIconScale,
                                    kMapWithUserPointOf<31004, kTextScaleAll>,
                                    kScaleTypes,
                                    kWithBone,
                                    false,
                                    false,
                                    false,
                                    false,
                                    1};
constexpr ToolInfo kScaleEntireSkeleton{L"Scale Entire Skeleton",
                                        L"Click and drag to scale the entire skeleton.",
                                        kMesh,
                                        'l',
                                        kIconScale,
                                        kMapWithUserPointOf<31004, kTextScaleAll>,
                                        kScaleTypes,
                                        kWithBone,
                                        false,
                                        false,
                                        false,
                                        false,
                                        2};
// The mesh key tools set applyTo and use the lists that contain "ApplyTo". Mode stays 0, because
// these tools do not choose between mesh and skeleton by mode as the whole-model tools do.
constexpr ToolInfo kMoveMeshKey{L"Move Mesh Key",
                                L"Click and drag to move the selected vertices.",
                                kMesh,
                                0,
                                kIconMove,
                                kMapOf<31003, kTextMoveMeshKey>,
                                kMoveKeyTypes,
                                kNone,
                                true,
                                false,
                                false,
                                false,
                                0};
constexpr ToolInfo kRotateMeshKey{L"Rotate Mesh Key",
                                  L"Click and drag to rotate the selected vertices.",
                                  kMesh,
                                  0,
                                  kIconRotate,
                                  kMapWithUserPointOf<31005, kTextRotateMeshKey>,
                                  kRotateKeyTypes,
                                  kPlain,
                                  true,
                                  false,
                                  false,
                                  false,
                                  0};
constexpr ToolInfo kScaleMeshKey{L"Scale Mesh Key",
                                 L"Click and drag to scale the selected vertices.",
                                 kMesh,
                                 0,
                                 kIconScale,
                                 kMapWithUserPointOf<31004, kTextScaleMeshKey>,
                                 kScaleKeyTypes,
                                 kPlain,
                                 true,
                                 false,
                                 false,
                                 false,
                                 0};
// The extra true after mode sets the "All" tools apart from the mesh key tools above, which leave
// that field at its default. It is needed because mode is 0 in both groups; without it this entry
// would differ from "Move Mesh Key" only in its texts.
constexpr ToolInfo kMoveAllMeshKey{L"Move All Mesh Key",
                                   L"Click and drag to move the entire mesh.",
                                   kMesh,
                                   0,
                                   kIconMove,
                                   kMapOf<31003, kTextMoveAllMeshKey>,
                                   kMoveKeyTypes,
                                   kNone,
                                   true,
                                   false,
                                   false,
                                   false,
                                   0,
                                   true};
constexpr ToolInfo kRotateAllMeshKey{L"Rotate All Mesh Key",
                                     L"Click and drag to rotate the entire mesh.",
                                     kMesh,
                                     0,
                                     kIconRotate,
                                     kMapWithUserPointOf<31005, kTextRotateAllMeshKey>,
                                     kRotateKeyTypes,
                                     kPlain,
                                     true,
                                     false,
                                     false,
                                     false,
                                     0,
                                     true};
constexpr ToolInfo kScaleAllMeshKey{L"Scale All Mesh Key",
                                    L"Click and drag to scale the entire mesh and skeleton.",
                                    kMesh,
                                    0,
                                    kIconScale,
                                    kMapWithUserPointOf<31004, kTextScaleAllMeshKey>,
                                    kScaleKeyTypes,
                                    kPlain,
                                    true,
                                    false,
                                    false,
                                    false,
                                    0,
                                    true};

// The bitmaps of the tools a widget gathers.
enum : int {
    // Several widgets use the same picture for different tools. kPictureMove, for example, stands
    // for "Move Mesh", "Move Object", "Move All" and "Translate Key", so a changed bitmap shows up
    // in every widget that lists a move tool.
    kPictureSelectBone = 204,
    kPictureMove = 205,
    kPictureScale = 206,
    kPictureRotate = 207,
    kPictureSelectVertex = 208,
    kPictureRotateLocal = 209,
    kPictureSelectGroup = 210,
    kPictureIk = 211,
};
// Tools are given by name and not by identifier, which lets a list include tools that have no
// identifier text. The names must match the tools' own exactly. "Select Vertex" and "Select Group"
// are not among the tools of this library, so they depend on another one being present.
constexpr WrappedTool kMeshWidgetTools[] = {{L"Select Vertex", kPictureSelectVertex},
                                            {L"Select Group", kPictureSelectGroup},
                                            {L"Move Mesh", kPictureMove},
                                            {L"Rotate Mesh", kPictureRotate},
                                            {L"Scale Mesh", kPictureScale}};
// These are the mode 1 tools of the three whole-model families. Their rows in kTools have no
// identifier text, so the name is the only handle a list like this can use.
constexpr WrappedTool kMeshAllWidgetTools[] = {{L"Move Entire Mesh", kPictureMove},
                                               {L"Rotate Entire Mesh", kPictureRotate},
                                               {L"Scale Entire Mesh", kPictureScale}};
constexpr WrappedTool kBoneWidgetTools[] = {{L"Select Bone", kPictureSelectBone},
                                            {L"Move Object", kPictureMove},
                                            {L"Rotate Object", kPictureRotate},
                                            {L"Rotate Object Local", kPictureRotateLocal},
                                            {L"Scale Object", kPictureScale}};
constexpr WrappedTool kSkeletonWidgetTools[] = {{L"Move Entire Skeleton", kPictureMove},
                                                {L"Rotate Entire Skeleton", kPictureRotate},
                                                {L"Scale Entire Skeleton", kPictureScale}};
// "Move", "Rotate" and "Scale" are the combined tools, which have a mesh half and an object half.
// That is why this list offers vertex, group and bone selection together, where the mesh and bone
// widgets offer only their own kind.
constexpr WrappedTool kTransformWidgetTools[] = {{L"Select Vertex", kPictureSelectVertex},
                                                 {L"Select Group", kPictureSelectGroup},
                                                 {L"Select Bone", kPictureSelectBone},
                                                 {L"Move", kPictureMove},
                                                 {L"Rotate", kPictureRotate},
                                                 {L"Scale", kPictureScale}};
constexpr WrappedTool kTransformAllWidgetTools[] = {
    {L"Move All", kPictureMove}, {L"Rotate All", kPictureRotate}, {L"Scale All", kPictureScale}};
constexpr WrappedTool kVertexAnimWidgetTools[] = {{L"Select Vertex", kPictureSelectVertex},
                                                  {L"Select Group", kPictureSelectGroup},
                                                  {L"Move Mesh Key", kPictureMove},
                                                  {L"Rotate Mesh Key", kPictureRotate},
                                                  {L"Scale Mesh Key", kPictureScale}};
constexpr WrappedTool kVertexAnimAllWidgetTools[] = {{L"Move All Mesh Key", kPictureMove},
                                                     {L"Rotate All Mesh Key", kPictureRotate},
                                                     {L"Scale All Mesh Key", kPictureScale}};
// Unlike the mesh key lists, no name here belongs to a tool of this library. The list is just
// text, so nothing at compile time shows whether such a tool exists.
constexpr WrappedTool kSkeletalAnimWidgetTools[] = {
    {L"Select Bone", kPictureSelectBone},       {L"Translate Key", kPictureMove}, {L"Rotate Key", kPictureRotate},
    {L"Rotate Key Local", kPictureRotateLocal}, {L"Scale Key", kPictureScale},    {L"Inverse Kinematics", kPictureIk}};

// Each use defines two constants, the WidgetSpec and a ToolInfo that holds its address. Both are
// at namespace scope, so the address is a constant expression and stays valid while the module is
// loaded. The tool list has to be a named array, because the commas of a braced list would split
// it into several macro arguments.
#define KINOVANE_WIDGET(variable, name, desc, tools, animation)                                                        \
    constexpr WidgetSpec variable##Spec{tools, animation};                                                             \
    constexpr ToolInfo variable{name,  desc,  nullptr, 0,     kIconWidget,    {}, {}, kNone, false, false,             \
                                false, false, 0,       false, &variable##Spec};
// The last argument is the widget's animation value: -1 for the widgets that edit the model
// itself, 1 for the two vertex animation widgets and 0 for the skeletal one. Zero is therefore a
// real choice and must not be used to mean "no animation".
KINOVANE_WIDGET(kMeshWidget, L"Mesh Widget", L"Provides a convenient user interface for mesh editing tools.",
                kMeshWidgetTools, -1)
KINOVANE_WIDGET(kMeshAllWidget, L"Mesh All Widget", L"Provides a convenient user interface for mesh editing tools.",
                kMeshAllWidgetTools, -1)
KINOVANE_WIDGET(kBoneWidget, L"Bone Widget", L"Provides a convenient user interface for bone editing tools.",
                kBoneWidgetTools, -1)
KINOVANE_WIDGET(kSkeletonWidget, L"Skeleton Widget",
                L"Provides a convenient user interface for skeleton editing tools.", kSkeletonWidgetTools, -1)
KINOVANE_WIDGET(kVertexAnimWidget, L"Vertex Anim Widget",
                L"Provides a convenient user interface for mesh animation tools.", kVertexAnimWidgetTools, 1)
KINOVANE_WIDGET(kVertexAnimAllWidget, L"Vertex Anim All Widget",
                L"Provides a convenient user interface for mesh animation tools.", kVertexAnimAllWidgetTools, 1)
KINOVANE_WIDGET(kSkeletalAnimWidget, L"Skeletal Anim Widget",
                L"Provides a convenient user interface for skeletal animation tools.", kSkeletalAnimWidgetTools, 0)
KINOVANE_WIDGET(kTransformWidget, L"Transform Widget", L"Provides a convenient user interface for transform tools.",
                kTransformWidgetTools, -1)
KINOVANE_WIDGET(kTransformAllWidget, L"Transform All Widget",
                L"Provides a convenient user interface for transform tools.", kTransformAllWidgetTools, -1)
#undef KINOVANE_WIDGET

constexpr ToolInfo kRotateNormals{L"Rotate Normals",
                                  L"Click and drag to rotate the vertex normals of the selected faces.",
                                  kMesh,
                                  0,
                                  kIconRotate,
                                  kMapOf<31005, kTextRotation>,
                                  kRotateTypes,
                                  kNone,
                                  false,
                                  false,
                                  true,
                                  false,
                                  0};
// This and "Rotate Normals" are the only tools that set normalSelection. "Scale Normals" also does
// without the "Constraints" category, since its map holds a single entry.
constexpr ToolInfo kScaleNormals{L"Scale Normals",
                                 L"Click and drag to scale the vertex normals of the selected faces.",
                                 kMesh,
                                 0,
                                 kIconScale,
                                 kScaleNormalsMap,
                                 kScaleNormalsTypes,
                                 kNone,
                                 false,
                                 false,
                                 true,
                                 false,
                                 0};

template <class Dual>
using Shell = CXformTool<Dual>;

// The identifier texts of the halves of the combined tools.
constexpr char kMoveObjectId[] = "{367655DE-171A-4a01-979B-DF9F2BC6244E}";
// A string literal cannot be a template argument, but a named array with static storage can, so
// the texts are constants. The same constant serves the tool's own row and the combined tool that
// uses it: kRotateObjectId appears in the row of kRotateObject and as an argument in the row of
// kQdRotate, and so the two cannot drift apart.
constexpr char kRotateObjectId[] = "{03790C05-F5F0-4102-ADD4-691BA82984B3}";
constexpr char kScaleObjectId[] = "{D21172C5-1E04-493b-A65A-4DF93EFF3B17}";
// In the combined tools the mesh interface and its identifier come before the object interface and
// its identifier. "Move", for instance, takes IQdMoveMesh with this text, then IMoveObject with
// kMoveObjectId. Both identifiers are plain character pointers, so the compiler would accept them
// swapped.
constexpr char kMoveMeshId[] = "{DDB40E4D-0DA3-4a68-BEC9-B883B26CE322}";
constexpr char kRotateMeshId[] = "{3ED6B3AB-E23D-4ccd-A81A-E5A0D69BE87F}";
constexpr char kScaleMeshId[] = "{3CEAC143-EE15-427f-BDD0-872F6B7FB8FF}";

// The order of the tool box. The texts are the plug-in's own identifiers;
// the last two are the normal tools' CLSIDs.
constexpr ToolClass kTools[] = {
    {kRotateObjectId, &MakeTool<CObjectTool<IRotateObject, ObjectEdit::Rotate>, kRotateObject>},
    {"{C8EA3F08-CB35-4102-86AE-1F5EC195DB41}",
     &MakeTool<CObjectTool<IRotateObjectLocal, ObjectEdit::RotateLocal>, kRotateObjectLocal>},
    {kMoveObjectId, &MakeTool<CObjectTool<IMoveObject, ObjectEdit::Move>, kMoveObject>},
    {kScaleObjectId, &MakeTool<CObjectTool<IScaleObject, ObjectEdit::Scale>, kScaleObject>},
    {"{3FA4B3DD-6262-4596-9CB2-26BCC1BD43E1}",
     &MakeTool<CCombinedTool<IQdMove, IQdMoveMesh, kMoveMeshId, IMoveObject, kMoveObjectId>, kQdMove>},
    {kMoveMeshId, &MakeTool<CMoveMesh, kMoveMesh>},
    {"{30972872-BC00-483f-A3BC-C495BD3E31E1}", &MakeTool<CWholeTool<IQdMoveAll, WholeEdit::Move>, kMoveAll>},
    {nullptr, &MakeTool<CWholeTool<IQdMoveAll, WholeEdit::Move>, kMoveEntireMesh>},
    {nullptr, &MakeTool<CWholeTool<IQdMoveAll, WholeEdit::Move>, kMoveEntireSkeleton>},
    {"{5599F724-F4D9-48a8-ABBB-647656844343}",
     &MakeTool<CCombinedTool<IQdRotate, IQdRotateMesh, kRotateMeshId, IRotateObject, kRotateObjectId>, kQdRotate>},
    {kRotateMeshId, &MakeTool<CRotateMesh, kRotateMesh>},
    {"{A099B46D-2F66-4b3e-994D-0F8DB40ACA96}", &MakeTool<CWholeTool<IQdRotateAll, WholeEdit::Rotate>, kRotateAll>},
    {nullptr, &MakeTool<CWholeTool<IQdRotateAll, WholeEdit::Rotate>, kRotateEntireMesh>},
    {nullptr, &MakeTool<CWholeTool<IQdRotateAll, WholeEdit::Rotate>, kRotateEntireSkeleton>},
    {"{9ABFE4A8-39D1-4b81-8655-80FB181556BD}",
     &MakeTool<CCombinedTool<IQdScale, IQdScaleMesh, kScaleMeshId, IScaleObject, kScaleObjectId>, kQdScale>},
    {kScaleMeshId, &MakeTool<CScaleMesh, kScaleMesh>},
    {"{3394C107-8CFC-47fe-BC5E-F44FF68EF4E0}", &MakeTool<CWholeTool<IQdScaleAll, WholeEdit::Scale>, kScaleAll>},
    {nullptr, &MakeTool<CWholeTool<IQdScaleAll, WholeEdit::Scale>, kScaleEntireMesh>},
    {nullptr, &MakeTool<CWholeTool<IQdScaleAll, WholeEdit::Scale>, kScaleEntireSkeleton>},
    {"{8FEB543E-1161-4657-9173-A2858B966380}", &MakeTool<CMeshKeyTool<IMove, KeyEdit::Move>, kMoveMeshKey>},
    {"{895B8E6A-8245-4103-97A5-81209448CB40}", &MakeTool<CMeshKeyTool<IRotate, KeyEdit::Rotate>, kRotateMeshKey>},
    {"{D64649BC-1215-4666-9360-8FC5D6A48826}", &MakeTool<CMeshKeyTool<IScale, KeyEdit::Scale>, kScaleMeshKey>},
    {"{7D6E67D0-C752-43ba-81AD-AE12D3751B50}", &MakeTool<CMeshKeyTool<IMoveAll, KeyEdit::Move>, kMoveAllMeshKey>},
    {"{A5D188CA-CC9D-4697-859E-053129F4F9AD}", &MakeTool<CMeshKeyTool<IRotateAll, KeyEdit::Rotate>, kRotateAllMeshKey>},
    {"{2E44D011-ACF3-4d87-BAF9-2D95C1314858}", &MakeTool<CMeshKeyTool<IScaleAll, KeyEdit::Scale>, kScaleAllMeshKey>},
    {nullptr, &MakeTool<CWidgetTool, kMeshWidget>},
    {nullptr, &MakeTool<CWidgetTool, kMeshAllWidget>},
    {nullptr, &MakeTool<CWidgetTool, kBoneWidget>},
    {nullptr, &MakeTool<CWidgetTool, kSkeletonWidget>},
    {nullptr, &MakeTool<CWidgetTool, kVertexAnimWidget>},
    {nullptr, &MakeTool<CWidgetTool, kVertexAnimAllWidget>},
    {nullptr, &MakeTool<CWidgetTool, kSkeletalAnimWidget>},
    {nullptr, &MakeTool<CWidgetTool, kTransformWidget>},
    {nullptr, &MakeTool<CWidgetTool, kTransformAllWidget>},
    {"{C7EA1F88-2B4A-446b-8FD8-5D555C4F1385}", &MakeTool<CRotateNormals, kRotateNormals>},
    {"{94403A27-E88E-451c-BDFA-4F0506D38E3E}", &MakeTool<CScaleNormals, kScaleNormals>},
};
// The size is deduced from the rows, so this catches a row dropped or added by mistake, but not
// two rows in the wrong order. Of the 36 rows, 15 have nullptr as identifier: the six "Entire"
// tools and the nine widgets. A new tool needs a ToolInfo, a row at its place in the tool box and
// a new count here.
static_assert(std::size(kTools) == 36);

} // namespace

// Only the 21 rows with an identifier text can be reached this way. "Move All" has one, while
// "Move Entire Mesh", built from the same class, does not. Being noexcept, the function reports
// failure through the HRESULT; an exception leaving it would end the process.
HRESULT CreateXformToolByName(const char* identifier, IVisualPlugin** tool) noexcept
{
    // The search uses the same table that the plug-in entry below receives, so a tool added to
    // kTools with an identifier is covered by both without further code.
    return CreateToolByNameFrom(kTools, identifier, tool);
}

} // namespace kinovane::xformtools

// Windows calls this while holding the loader lock, so the work must stay small and must not load
// other libraries or wait for other threads.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    // The other reasons, among them DLL_PROCESS_DETACH, need no work here and fall through to the
    // return.
    if (reason == DLL_PROCESS_ATTACH) {
        kinovane::ModuleStart(instance);
        // Turns off the calls for threads that start and end, which this function would ignore
        // anyway. In a host with many threads, that saves a call into the library each time.
        DisableThreadLibraryCalls(instance);
    }
    // Windows looks at the result only for DLL_PROCESS_ATTACH, where FALSE would make the load
    // fail.
    return TRUE;
}

// kTools is in an unnamed namespace, yet the qualified name finds it because the members of such a
// namespace are visible in the one around it. This works only within the same source file, so the
// table and this line have to stay together.
KINOVANE_TOOL_PLUGIN_ENTRY(kinovane::xformtools::kTools, XformToolsRegistration)

// Tests answer the tools' questions through the library's own prompter; a
// null function restores the message box.
extern "C" void STDAPICALLTYPE XformToolsSetPrompter(int(STDAPICALLTYPE* answer)(HWND, const wchar_t*, const wchar_t*,
                                                                                 UINT))
{
    // The function has the shape of MessageBoxW: owner window, text, caption and flags, with the
    // chosen button as the int result. A test therefore answers with values such as IDYES or
    // IDCANCEL. Its calling convention must match too, or a 32-bit build would corrupt the stack.
    if (answer)
        kinovane::SetToolPrompter(answer);
    else
        kinovane::SetToolPrompter({});
}

// Every class of the library's class table keeps the rules of COM identity
// and reference counting on every interface it answers, and answers exactly
// the interfaces it declares among those probed.
#include "CategorizeProperties.h"
#include "ComRules.h"
#include "SelectionContainer.h"
#include "LibraryTestSupport.h"

#include <ocidl.h>
#include <olectl.h>

#include <algorithm>

namespace kinovane::testing {
namespace {

// Every interface any class of the library answers, and some none does.
const std::vector<IID> kProbe = {
    __uuidof(IDispatch),
    __uuidof(IConnectionPointContainer),
    __uuidof(IPersist),
    __uuidof(IPersistStream),
    __uuidof(IPersistStreamInit),
    __uuidof(IPersistStorage),
    __uuidof(IPersistPropertyBag),
    __uuidof(IOleObject),
    __uuidof(IOleWindow),
    __uuidof(IOleInPlaceObject),
    __uuidof(IOleInPlaceObjectWindowless),
    __uuidof(IOleInPlaceActiveObject),
    __uuidof(IOleControl),
    __uuidof(IViewObject),
    __uuidof(IViewObject2),
    __uuidof(IViewObjectEx),
    __uuidof(IProvideClassInfo),
    __uuidof(IProvideClassInfo2),
    __uuidof(IPerPropertyBrowsing),
    __uuidof(ISpecifyPropertyPages),
    __uuidof(IQuickActivate),
    __uuidof(IDataObject),
    __uuidof(IDropTarget),
    __uuidof(IDropSource),
    __uuidof(ICategorizeProperties),
    __uuidof(ISelectionContainer),
    __uuidof(IOleUndoManager),
    __uuidof(IOleUndoUnit),
    __uuidof(IOleParentUndoUnit),
    __uuidof(IQdCollectionEvents),
    __uuidof(IQdUndoMgr),
    __uuidof(IQdParentUndoUnit),
    __uuidof(IQdSplitter),
    __uuidof(IQdEdit),
    __uuidof(IQdTextSelection),
    __uuidof(IQdTextBlock),
    __uuidof(IQdColoredText),
    __uuidof(IQdLineMarker),
    __uuidof(IQdEventString),
    __uuidof(IQdTextBlockCollection),
    __uuidof(IQdColoredTextCollection),
    __uuidof(IQdLineMarkerCollection),
    __uuidof(IQdEventStringCollection),
    __uuidof(IQdToolBox),
    __uuidof(IQdToolInfo),
    __uuidof(IQdToolGroup),
    __uuidof(IQdToolInfoCollection),
    __uuidof(IQdToolGroupCollection),
    __uuidof(IQdCollectionEditor),
    // Answered by no class of the library.
    __uuidof(IClassFactory),
    __uuidof(IStream),
    __uuidof(IEnumVARIANT),
    __uuidof(IOleClientSite),
};

// The interfaces common to the eleven rows that extend this list, QdToolInfo and QdToolGroup among
// them. Base interfaces are named too, because IIDs are matched by equality: IPersist has to stand
// beside IPersistStreamInit although the latter derives from it. IPersistStreamInit does not
// derive from IPersistStream, so leaving that one out states that these classes refuse it.
const std::vector<IID> kEditItem = {__uuidof(IDispatch), __uuidof(IConnectionPointContainer), __uuidof(IPersist),
                                    __uuidof(IPersistStreamInit)};
// The twenty interfaces common to the splitter, the tool box and the collection editor; an IID
// added here is demanded of all three at once. QdEdit spells out its own list instead, because it
// is expected to answer neither IPersistStream nor IPersistPropertyBag.
const std::vector<IID> kControl = {__uuidof(IDispatch),
                                   __uuidof(IConnectionPointContainer),
                                   __uuidof(IPersist),
                                   __uuidof(IPersistStream),
                                   __uuidof(IPersistStreamInit),
                                   __uuidof(IPersistStorage),
                                   __uuidof(IPersistPropertyBag),
                                   __uuidof(IOleObject),
                                   __uuidof(IOleWindow),
                                   __uuidof(IOleInPlaceObject),
                                   __uuidof(IOleInPlaceActiveObject),
                                   __uuidof(IOleControl),
                                   __uuidof(IViewObject),
                                   __uuidof(IViewObject2),
                                   __uuidof(IProvideClassInfo),
                                   __uuidof(IProvideClassInfo2),
                                   __uuidof(IPerPropertyBrowsing),
                                   __uuidof(ISpecifyPropertyPages),
                                   __uuidof(IQuickActivate),
                                   __uuidof(IDataObject)};

// Takes the base list by value, so the shared constant stays as it is and each row extends its own
// copy. Plus(kEditItem, {IQdTextSelection, IDataObject}) gives the four common IIDs followed by
// those two, six in all. Order and repeats make no difference, because Contains only asks whether
// an IID is present.
std::vector<IID> Plus(std::vector<IID> list, std::initializer_list<IID> more)
{
    list.insert(list.end(), more);
    return list;
}

// One expected class. The row borrows the CLSID constant through a pointer and owns its list of
// IIDs.
struct ClassRow {
    // Tells the failures apart, since a single test body goes through all the rows.
    const char* name;
    const CLSID* clsid;
    // An IID named here but absent from kProbe is never compared, so a new interface has to be
    // entered in both lists.
    std::vector<IID> answers; // exactly these among the probed IIDs
};

// The expectations are written out independently of the rows in ClassTable.cpp, so a changed
// interface list shows up as a difference here. A class added to the library goes unchecked until
// it has a row in this table. Because the rows are built inside a function that the test calls,
// kEditItem and kControl are already initialised when they are copied.
std::vector<ClassRow> ClassTable()
{
    return {
        {"QdUndoMgr",
         &CLSID_QdUndoMgr,
         {__uuidof(IQdUndoMgr), __uuidof(IDispatch), __uuidof(IConnectionPointContainer),
          __uuidof(ICategorizeProperties), __uuidof(IOleUndoManager)}},
        {"QdParentUndoUnit",
         &CLSID_QdParentUndoUnit,
         {__uuidof(IQdParentUndoUnit), __uuidof(IDispatch), __uuidof(IOleParentUndoUnit), __uuidof(IOleUndoUnit)}},
        {"QdSplitter", &CLSID_QdSplitter, Plus(kControl, {__uuidof(IQdSplitter)})},
        {"QdEdit",
         &CLSID_QdEdit,
         {__uuidof(IQdEdit),
          __uuidof(IDispatch),
          __uuidof(IConnectionPointContainer),
          __uuidof(IPersist),
          __uuidof(IPersistStreamInit),
          __uuidof(IPersistStorage),
          __uuidof(IOleObject),
          __uuidof(IOleWindow),
          __uuidof(IOleInPlaceObject),
          __uuidof(IOleInPlaceObjectWindowless),
          __uuidof(IOleInPlaceActiveObject),
          __uuidof(IOleControl),
          __uuidof(IViewObject),
          __uuidof(IViewObject2),
          __uuidof(IViewObjectEx),
          __uuidof(IProvideClassInfo),
          __uuidof(IProvideClassInfo2),
          __uuidof(IPerPropertyBrowsing),
          __uuidof(ICategorizeProperties),
          __uuidof(ISpecifyPropertyPages),
          __uuidof(IQuickActivate),
          __uuidof(IDataObject),
          __uuidof(IDropTarget),
          __uuidof(IDropSource),
          __uuidof(IQdCollectionEvents)}},
        {"QdTextSelection", &CLSID_QdTextSelection,
         Plus(kEditItem, {__uuidof(IQdTextSelection), __uuidof(IDataObject)})},
        {"QdTextBlock", &CLSID_QdTextBlock, Plus(kEditItem, {__uuidof(IQdTextBlock)})},
        {"QdColoredText", &CLSID_QdColoredText, Plus(kEditItem, {__uuidof(IQdColoredText)})},
        {"QdLineMarker", &CLSID_QdLineMarker, Plus(kEditItem, {__uuidof(IQdLineMarker)})},
        {"QdEventString", &CLSID_QdEventString, Plus(kEditItem, {__uuidof(IQdEventString)})},
        {"QdTextBlockCollection", &CLSID_QdTextBlockCollection, Plus(kEditItem, {__uuidof(IQdTextBlockCollection)})},
        {"QdColoredTextCollection", &CLSID_QdColoredTextCollection,
         Plus(kEditItem, {__uuidof(IQdColoredTextCollection)})},
        {"QdLineMarkerCollection", &CLSID_QdLineMarkerCollection, Plus(kEditItem, {__uuidof(IQdLineMarkerCollection)})},
        {"QdEventStringCollection", &CLSID_QdEventStringCollection,
         Plus(kEditItem, {__uuidof(IQdEventStringCollection)})},
        {"QdToolBox", &CLSID_QdToolBox, Plus(kControl, {__uuidof(IQdToolBox), __uuidof(IDropSource)})},
        {"QdToolInfo", &CLSID_QdToolInfo, Plus(kEditItem, {__uuidof(IQdToolInfo), __uuidof(IDataObject)})},
        {"QdToolGroup", &CLSID_QdToolGroup, Plus(kEditItem, {__uuidof(IQdToolGroup)})},
        // The tool box's collections follow nothing: no connection points.
        {"QdToolInfoCollection",
         &CLSID_QdToolInfoCollection,
         {__uuidof(IQdToolInfoCollection), __uuidof(IDispatch), __uuidof(IPersist), __uuidof(IPersistStreamInit)}},
        {"QdToolGroupCollection",
         &CLSID_QdToolGroupCollection,
         {__uuidof(IQdToolGroupCollection), __uuidof(IDispatch), __uuidof(IPersist), __uuidof(IPersistStreamInit)}},
        {"QdCollectionEditor", &CLSID_QdCollectionEditor,
         Plus(kControl, {__uuidof(IQdCollectionEditor), __uuidof(IQdCollectionEvents), __uuidof(ISelectionContainer)})},
    };
}

// Applied to both the observed and the expected list, so that each probe comes down to two bools
// that one EXPECT_EQ can compare.
bool Contains(const std::vector<IID>& list, const IID& iid)
{
    return std::find(list.begin(), list.end(), iid) != list.end();
}

// Creates one object per row, runs the shared COM checks on it and then compares its answers with
// the row in both directions: a declared interface that is refused fails, and so does an
// undeclared one that is answered.
TEST(ClassTableCom, EveryClassKeepsIdentityAndCountsAndAnswersWhatItDeclares)
{
    // The temporary vector lives until the loop ends, so the reference to each row stays valid.
    for (const ClassRow& row : ClassTable()) {
        ComPtr<IUnknown> object = Make<IUnknown>(*row.clsid);
        // Without an object there is nothing to probe. ASSERT leaves the whole test, so the rows
        // after a class that cannot be created are not reached, whereas the EXPECT below lets the
        // remaining probes and rows run.
        ASSERT_TRUE(object) << row.name;
        // The returned list is taken as the IIDs that the object answered out of kProbe.
        const std::vector<IID> answered = ExpectComRules(object.Get(), kProbe, row.name);
        // Walks the probes and not the row, as only this finds surplus interfaces. IStream is in
        // no row, so false has to equal false. The message gives the zero-based position in
        // kProbe: if QdParentUndoUnit began to answer IConnectionPointContainer, it would read
        // "QdParentUndoUnit: probe 1 answered".
        for (size_t i = 0; i < kProbe.size(); ++i)
            EXPECT_EQ(Contains(answered, kProbe[i]), Contains(row.answers, kProbe[i]))
                << row.name << ": probe " << i << (Contains(row.answers, kProbe[i]) ? " not answered" : " answered");
    }
}

} // namespace
} // namespace kinovane::testing

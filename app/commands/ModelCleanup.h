// The clean-up and merge commands of the model folders: unused smoothing
// groups, face groups, materials and textures removed, and duplicated
// textures and materials merged into their first copies. Each is one undo
// group on the folder it runs on; objects are collected first and removed
// afterwards, each once.
#pragma once

#include "Kinovane_h.h"

namespace kinovane::commands {

// Two textures have the same path when both have none, or both have one and
// the two are equal without regard to case.
bool TexturesSamePath(ITexture* a, ITexture* b) noexcept;
// Equal colours, shininess and transparency, and texture layers that match
// pairwise in order (same type, same texture object); a child that is not a
// texture layer makes two materials unequal.
bool MaterialsEqual(IUnknown* a, IUnknown* b) noexcept;

// Children of `folder` deriving from `classId` whose "FaceCount" is 0, under
// the folder's group `name`. The number removed.
LONG DeleteUnusedByFaceCount(IUserObject* folder, DWORD classId, const wchar_t* name) noexcept;
// Textures of `folder` that no texture layer of the model's materials holds.
LONG DeleteUnusedTextures(IUserObject* folder, IModel* model) noexcept;
// Later textures with the same path as an earlier one: every layer that holds
// one gets the earlier texture, then they are removed. `mesh` stays locked
// for the pass.
LONG MergeDuplicateTextures(IUserObject* folder, IModel* model, IMesh* mesh) noexcept;
// Later materials equal to an earlier one: the faces of `mesh` that use one
// get the earlier material, then they are removed.
LONG MergeDuplicateMaterials(IUserObject* folder, IMesh* mesh) noexcept;

} // namespace kinovane::commands

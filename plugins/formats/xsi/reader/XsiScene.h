// Our own dotXSI scene classes: the templates an importer uses, read from
// the text tree and checked (every index within its array) before anything
// is made from them. Type codes, ours, as the importer asks for them:
//
//   materials  24 SI_Material (colours and a 2D texture)
//              55 XSI_Material (a shader network: only its name is read)
//   primitives 26 SI_Mesh, 27 a model without geometry, 28 any other
//              primitive (camera, light, surface, curve): not read
//   shapes     34 SI_Shape with one "TEX_COORD_UV" list
//              35 SI_Shape with numbered arrays "TEX_COORD_UV0", ...
//
// The layouts read (values in order, [] when present):
//   SI_Shape     arrays, "ORDERED"|"INDEXED", then per array: count,
//                "POSITION"|"NORMAL"|"COLOR"|"TEX_COORD_UV"[n], values
//                (an INDEXED item starts with its index)
//   SI_PolygonList   polygons, "flags", "material", corners, a corner
//                count per polygon, then vertex, [normal], [colour] and
//                [texture-coordinate] indices per corner
//   SI_TriangleList  triangles, "flags", "material", then the indices per
//                corner as above
//   SI_TriStripList  strips, "flags", "material", then the strips: each
//                SI_TriangleStrip corners, ["flags"], indices as above
//   SI_Material  diffuse RGBA, power, specular RGB, emissive RGB, shading
//                model, ambient RGB, [SI_Texture2D]
//   SI_Texture2D "image file", mapping, width, height, four crop values,
//                UV swap, U and V repeat, U and V alternate, U and V scale,
//                U and V offset, 16 projection values, blending type,
//                blending, ambient, diffuse, specular, transparency,
//                reflectivity, roughness
//   SI_MaterialLibrary count, the materials; SI_ImageLibrary count, the
//                SI_Image templates ("source file", ...); SI_GlobalMaterial
//                "material", "NODE"|"BRANCH"|"INHERITED"
// where "flags" joins "NORMAL", "COLOR" and "TEX_COORD_UV"[n] with "|".
#pragma once

#include "XsiText.h"

#include <array>
#include <string>
#include <vector>

namespace kinovane::xsi {

enum eXsiType : int {
    xsiTypeMaterial = 24,
    xsiTypeMesh = 26,
    xsiTypeNoGeometry = 27,
    xsiTypeOtherPrimitive = 28,
    xsiTypeShape = 34,
    xsiTypeShape35 = 35,
    xsiTypeShaderMaterial = 55,
};

using XsiColour = std::array<float, 4>; // red, green, blue, alpha

struct XsiTexture2D {
    std::string name;
    std::string imageFile;
    float transparency = 0.0f;
    float reflectivity = 0.0f;
};

struct XsiMaterial {
    std::string name;
    int type = xsiTypeMaterial;
    XsiColour diffuse{}, specular{}, emissive{}, ambient{};
    bool hasTexture = false;
    XsiTexture2D texture;
};

struct XsiImage {
    std::string name;
    std::string sourceFile;
};

struct XsiShape {
    int type = xsiTypeShape;
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> uvs; // the first texture-coordinate array
};

enum class XsiListKind { Polygons, Triangles, Strips };

// One face list; indices checked against the shape. `sizes` holds the
// corners of each polygon or strip (3 for each triangle).
struct XsiFaceList {
    XsiListKind kind = XsiListKind::Triangles;
    std::string material; // empty for none
    std::vector<int> sizes;
    std::vector<int> vertices, normals, uvs; // per corner; normals and uvs may be empty
};

struct XsiMesh {
    XsiShape shape;
    std::vector<XsiFaceList> lists; // polygon lists, then triangle lists, then strip lists
};

struct XsiModel {
    std::string name;
    int primitive = xsiTypeNoGeometry;
    XsiMesh mesh;
    std::string globalMaterial; // empty for none
    std::vector<XsiModel> children;
};

struct XsiScene {
    std::vector<XsiImage> images;
    std::vector<XsiMaterial> materials;
    std::vector<XsiModel> models; // the scene's top models
};

// False, with `error` saying why, for a template of the wrong layout or an
// index outside its array. Throws std::bad_alloc.
bool ReadXsiScene(const XsiText& text, XsiScene& scene, kit::FormatError& error);

} // namespace kinovane::xsi

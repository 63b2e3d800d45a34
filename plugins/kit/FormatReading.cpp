/*
 * Converts an importer's byte strings to BSTRs and copies the material values a file supplied onto
 * a material.
 */
#include "FormatReading.h"
#include "TextConversion.h"

#include <new>

namespace kinovane::kit {

CBstr AnsiBstr(std::string_view bytes)
{
    CBstr text(AnsiToBstr(bytes));
    // A null result is reported as memory running out, so callers get a non-null text or an
    // exception.
    if (!text.Get())
        throw std::bad_alloc();
    return text;
}

void ApplyMaterialValues(IMaterial* material, const MaterialValues& values) noexcept
{
    // A value whose flag is off leaves the material's own untouched.
    if (values.hasAmbient)
        kinovane::BestEffort(material->put_Ambient(values.ambient));
    if (values.hasDiffuse)
        kinovane::BestEffort(material->put_diffuse(values.diffuse));
    if (values.hasSpecular)
        kinovane::BestEffort(material->put_specular(values.specular));
    if (values.hasEmissive)
        kinovane::BestEffort(material->put_Emissive(values.emissive));
    if (values.hasShininess)
        kinovane::BestEffort(material->put_Shininess(values.shininess));
    if (values.hasTransparency)
        kinovane::BestEffort(material->put_Transparency(values.transparency));
}

} // namespace kinovane::kit

/*
 * Configures the kit's identity field as a compact, copyable value and picks its icon from the
 * value's text.
 */
#include "panels/app_copy_field.h"

namespace kestro {

namespace {

KestroIdentityField::Options fieldOptions(const QString &label, const QString &value, bool enabled)
{
    KestroIdentityField::Options options;
    options.label = label;
    options.value = value;
    options.icon = AppCopyField::iconFor(value);
    options.copyEnabled = enabled;
    options.showCopy = true;
    options.compact = true;
    return options;
}

} // namespace

// Only the colon decides: "12:34" gets the router icon, while "1234" and an empty value get the
// key.
KestroIcon AppCopyField::iconFor(const QString &value)
{
    return value.contains(QLatin1Char(':')) ? KestroIcons::router : KestroIcons::key;
}

AppCopyField::AppCopyField(const QString &label, const QString &value, bool enabled, QWidget *parent)
    : KestroIdentityField(fieldOptions(label, value, enabled), parent)
{
}

} // namespace kestro

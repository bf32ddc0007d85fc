#pragma once

#include "identity/kestro_identity_field.h"

namespace kestro {

// A read-only identity value with a copy button, in the kit's compact identity field: the router icon for
// a device identifier (a value with ":"), the key icon otherwise. Copying is offered only when enabled.
class AppCopyField : public KestroIdentityField {
    Q_OBJECT
public:
    AppCopyField(const QString &label, const QString &value, bool enabled, QWidget *parent = nullptr);

    static KestroIcon iconFor(const QString &value);
};

} // namespace kestro

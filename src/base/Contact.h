#pragma once

#include <QString>

// The maker's addresses, in one place. They sit on a domain reserved for examples.
namespace quenlyte::contact {
inline const QString kProductName = QStringLiteral("Quenlyte");
inline const QString kSupportEmail = QStringLiteral("support@quenlyte.example.com");
inline const QString kHomePage = QStringLiteral("https://www.quenlyte.example.com/");
inline const QString kContactPage = QStringLiteral("https://www.quenlyte.example.com/contact");
}  // namespace quenlyte::contact

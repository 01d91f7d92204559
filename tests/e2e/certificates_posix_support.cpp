/*
 * Makes a throwaway certificate authority and server certificates by running the openssl
 * command-line tool through the shell. The constructor creates the CA key and self-signed CA
 * certificate in the folder. issue then writes an extension file, makes a key and request, and
 * signs the request with that CA. selfSigned makes a standalone certificate instead. Every path is
 * single-quoted for the shell, and any nonzero exit from openssl throws.
 */
#include "tests/e2e/test_certificates.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tulmo::e2e {

namespace {

// P-256 keys: made in milliseconds, unlike RSA.
constexpr const char *kNewKey = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";

// Wraps text in single quotes for a POSIX shell; each embedded quote becomes '\'' (close, escaped
// quote, reopen), so a'b becomes 'a'\''b'.
std::string Quoted(const std::string &text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void Run(const std::string &command)
{
    // openssl's own error output is discarded; the failing command text goes into the exception
    // instead.
    if (std::system((command + " 2>/dev/null").c_str()) != 0)
        throw std::runtime_error("openssl failed: " + command);
}

void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Checked after writing, so a failure to open the file and a failure to write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ServerExtensions(const std::string &subjectAltName)
{
    return "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
           "extendedKeyUsage=serverAuth\nsubjectAltName=" +
           subjectAltName + "\n";
}

} // namespace

TestCertificates::TestCertificates(std::string folder)
    : m_folder(std::move(folder)), m_caFile(m_folder + "/ca.pem"), m_caKey(m_folder + "/ca.key")
{
    // The CA must exist before issue, which signs with m_caKey and m_caFile; every certificate
    // here lasts two days.
    Run(std::string("openssl req -x509 -days 2") + kNewKey + " -subj '/CN=Tulmo Test CA' -keyout " +
        Quoted(m_caKey) + " -out " + Quoted(m_caFile) +
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
}

IssuedCertificate TestCertificates::issue(const std::string &name, const std::string &subjectAltName) const
{
    const std::string base = m_folder + "/" + name;
    IssuedCertificate issued{base + ".pem", base + ".key"};
    WriteText(base + ".ext", ServerExtensions(subjectAltName));
    Run(std::string("openssl req") + kNewKey + " -subj " + Quoted("/CN=" + name) + " -keyout " +
        Quoted(issued.keyFile) + " -out " + Quoted(base + ".csr"));
    // -CAcreateserial with a fixed ca.srl lets successive issue calls share and advance one serial
    // file.
    Run("openssl x509 -req -days 2 -in " + Quoted(base + ".csr") + " -CA " + Quoted(m_caFile) + " -CAkey " +
        Quoted(m_caKey) + " -CAcreateserial -CAserial " + Quoted(m_folder + "/ca.srl") + " -extfile " +
        Quoted(base + ".ext") + " -out " + Quoted(issued.certificateFile));
    return issued;
}

IssuedCertificate TestCertificates::selfSigned(const std::string &name,
                                               const std::string &subjectAltName) const
{
    const std::string base = m_folder + "/" + name;
    IssuedCertificate issued{base + ".pem", base + ".key"};
    // No CA signs this certificate, so it does not chain to ca.pem.
    Run(std::string("openssl req -x509 -days 2") + kNewKey + " -subj " + Quoted("/CN=" + name) + " -keyout " +
        Quoted(issued.keyFile) + " -out " + Quoted(issued.certificateFile) + " -addext " +
        Quoted("subjectAltName=" + subjectAltName));
    return issued;
}

} // namespace tulmo::e2e

# Builds the installation folder of the Windows program from an MSVC build and, with
# Git Bash at hand, the update package and its manifest (scripts/release.sh).
#
#   powershell -ExecutionPolicy Bypass -File scripts\package-windows.ps1 [-BuildDir build\windows-release] [-OutDir dist]
#
# The folder (OutDir\Plocktorn) holds plocktorn.exe, the engine and the six plug-in
# libraries beside it, the app library as data\app.so, the Qt runtime (windeployqt),
# the libraries of packaging\windows\runtime.txt, Plocktorn.ico and AVINSTALLERA_Plocktorn.bat.
param(
    [string]$BuildDir = "build\windows-release",
    [string]$OutDir = "dist"
)
$ErrorActionPreference = 'Stop'
$root = Split-Path -Parent $PSScriptRoot
$build = Resolve-Path (Join-Path $root $BuildDir)
$install = Join-Path (Join-Path $root $OutDir) 'Plocktorn'

function Need([string]$path) {
    if (-not (Test-Path -LiteralPath $path)) { throw "Saknas i bygget: $path" }
    return $path
}

if (Test-Path -LiteralPath $install) { Remove-Item -LiteralPath $install -Recurse -Force }
New-Item -ItemType Directory -Force -Path (Join-Path $install 'data\assets') | Out-Null

Copy-Item (Need (Join-Path $build 'host\plocktorn.exe')) $install
Copy-Item (Need (Join-Path $build 'src\engine\plocktorn_engine.dll')) $install
foreach ($plugin in 'connectivity', 'file_selector', 'secure_storage', 'geolocation', 'share', 'url_launcher') {
    Copy-Item (Need (Join-Path $build "src\engine\plocktorn_$plugin.dll")) $install
}
$app = Need (Join-Path $build 'src\plocktornapp.dll')
Copy-Item $app (Join-Path $install 'data\app.so')
Copy-Item (Need (Join-Path $root 'host\Plocktorn.ico')) $install

# The Qt runtime of the engine and of the app library (its QML imports included).
$windeployqt = Get-Command windeployqt.exe -ErrorAction SilentlyContinue
if (-not $windeployqt) { throw 'windeployqt.exe hittas inte: lägg Qt:s bin-mapp i PATH' }
$scratch = Join-Path ([IO.Path]::GetTempPath()) ("plocktorn_deploy_" + [Guid]::NewGuid())
New-Item -ItemType Directory -Path $scratch | Out-Null
Copy-Item $app $scratch
& $windeployqt.Source --release --no-translations --qmldir (Join-Path $root 'qml') --dir $install `
    (Join-Path $install 'plocktorn_engine.dll') (Join-Path $scratch 'plocktornapp.dll')
if ($LASTEXITCODE -ne 0) { throw "windeployqt misslyckades ($LASTEXITCODE)" }
Remove-Item -LiteralPath $scratch -Recurse -Force
# Libraries of other projects (QtKeychain, libcurl, OpenSSL), as packaging\windows\runtime.txt
# names them, from the build or the folders of CMAKE_PREFIX_PATH.
$cache = Get-Content -LiteralPath (Join-Path $build 'CMakeCache.txt')
$prefixes = @(($cache | Where-Object { $_ -like 'CMAKE_PREFIX_PATH:*' }) -replace '^[^=]*=', '' -split ';' |
    Where-Object { $_ })
$libraries = Get-Content -LiteralPath (Join-Path $root 'packaging\windows\runtime.txt') |
    Where-Object { $_ -match '^lib ' } | ForEach-Object { $_.Substring(4).Trim() }
$places = @((Join-Path $build 'src')) + ($prefixes | ForEach-Object { Join-Path $_ 'bin' })
foreach ($library in $libraries) {
    $names = $library -split ' +'
    $found = foreach ($place in $places) { foreach ($name in $names) { Join-Path $place $name } }
    $found = $found | Where-Object { Test-Path -LiteralPath $_ } | Select-Object -First 1
    if (-not $found) { throw "$library hittas varken i bygget eller i CMAKE_PREFIX_PATH" }
    Copy-Item $found $install
}

# Uninstalling: the shortcuts and then the folder itself, once its program has ended.
Copy-Item (Need (Join-Path $root 'packaging\windows\AVINSTALLERA_Plocktorn.bat')) $install

Write-Host "Installationsmapp: $install"

# The update package and manifest, from the same folder.
$bash = Get-Command bash.exe -ErrorAction SilentlyContinue
if ($bash) {
    $env:PLOCKTORN_BUILD_DIR = $BuildDir
    & $bash.Source (Join-Path $root 'scripts/release.sh') $install --out (Join-Path $root $OutDir)
    if ($LASTEXITCODE -ne 0) { throw "release.sh misslyckades ($LASTEXITCODE)" }
} else {
    Write-Host 'Ingen bash.exe (Git Bash): kör scripts/release.sh på mappen för uppdateringspaketet.'
}

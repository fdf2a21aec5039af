# Builds the installation folder of the Windows program from an MSVC build and, with
# Git Bash at hand, the update package and its manifest (scripts/release.sh).
#
#   powershell -ExecutionPolicy Bypass -File scripts\package-windows.ps1 [-BuildDir build\windows-release] [-OutDir dist]
#
# The folder (OutDir\Plocktorn) holds plocktorn.exe, the engine and the six plug-in
# libraries beside it, the app library as data\app.so, the Qt runtime (windeployqt),
# Plocktorn.ico and AVINSTALLERA_Plocktorn.bat.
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
# Libraries from outside Qt that CMake found (QtKeychain, OpenSSL) lie beside the app.
Get-ChildItem -LiteralPath (Join-Path $build 'src') -Filter '*.dll' |
    Where-Object { $_.Name -ne 'plocktornapp.dll' } |
    ForEach-Object { Copy-Item $_.FullName $install }

# Uninstalling: the shortcuts and then the folder itself, once the program has ended.
$uninstall = @'
@echo off
rem Avinstallerar Plocktornet: genvägarna och installationsmappen.
setlocal
set "APPDIR=%~dp0"
taskkill /im plocktorn.exe /f >nul 2>&1
del "%USERPROFILE%\Desktop\Plocktornet.lnk" >nul 2>&1
del "%APPDATA%\Microsoft\Windows\Start Menu\Programs\Plocktornet.lnk" >nul 2>&1
cd /d "%TEMP%"
start "" /min cmd /c "timeout /t 2 /nobreak >nul & rmdir /s /q "%APPDIR%""
'@
[IO.File]::WriteAllText((Join-Path $install 'AVINSTALLERA_Plocktorn.bat'), $uninstall.Replace("`n", "`r`n"))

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

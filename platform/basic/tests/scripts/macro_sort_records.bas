' A user's macro: a peak table in an array of a user-defined type, sorted by a
' procedure (by mass, then by intensity, descending), with records swapped by
' reference and a typed index array swapped element by element.
Type PeakRec
    Label As String * 6
    Mass As Double
    Intensity As Long
End Type

Sub Swap(a As PeakRec, b As PeakRec)
    Dim t As PeakRec
    t = a
    a = b
    b = t
End Sub

Sub SwapLong(x As Long, y As Long)
    Dim t As Long
    t = x: x = y: y = t
End Sub

Function Before(a As PeakRec, b As PeakRec, byIntensity As Boolean) As Boolean
    If byIntensity Then
        Before = a.Intensity > b.Intensity
    Else
        Before = a.Mass < b.Mass
    End If
End Function

Sub SortPeaks(peaks() As PeakRec, order() As Long, ByVal byIntensity As Boolean)
    Dim i As Long, j As Long
    For i = LBound(peaks) + 1 To UBound(peaks)
        j = i
        Do While j > LBound(peaks)
            If Not Before(peaks(j), peaks(j - 1), byIntensity) Then Exit Do
            Swap peaks(j), peaks(j - 1)
            SwapLong order(j), order(j - 1)
            j = j - 1
        Loop
    Next
End Sub

Sub Show(title As String, peaks() As PeakRec, order() As Long)
    Dim i As Long
    Debug.Print title
    For i = LBound(peaks) To UBound(peaks)
        Debug.Print "  "; peaks(i).Label; Format(peaks(i).Mass, "0.000"); peaks(i).Intensity; order(i)
    Next
End Sub

Sub Main()
    Dim peaks() As PeakRec, order() As Long, n As Long
    Dim masses, intensities, labels
    masses = Array(1296.685, 904.468, 2093.087, 1046.542, 1570.677)
    intensities = Array(830, 12050, 1504, 5210, 5210)
    labels = Array("AngI", "Brady", "ACTH", "AngII", "GluFib")
    ReDim peaks(1 To UBound(masses) + 1)
    ReDim order(1 To UBound(masses) + 1)
    For n = 1 To UBound(peaks)
        With peaks(n)
            .Label = labels(n - 1)
            .Mass = masses(n - 1)
            .Intensity = intensities(n - 1)
        End With
        order(n) = n
    Next
    SortPeaks peaks, order, False
    Show "by mass", peaks, order
    SortPeaks peaks, order, True
    Show "by intensity", peaks, order
    Debug.Print TypeName(peaks); " "; TypeName(order); LBound(peaks); UBound(peaks)
End Sub
